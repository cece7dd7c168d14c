#pragma once

#include "image/rgb_image.h"

// OpenGL name of the sprite texture; 0 until it has loaded.
extern unsigned int spriteTexture;

// Loads the sprite and sets the fixed GL state and projection for a width x height view.
void initGL(int width, int height);

// Uploads "Data/Particle.bmp" as spriteTexture; 1 on success, 0 without an image.
int loadSpriteTexture();

// Reads a DIB file; null, quietly, when the file cannot be opened.
RgbImage* loadImageFile(const char* path);
