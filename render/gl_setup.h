#pragma once

#include <string>

#include "image/rgb_image.h"

// The sprite, relative to the working directory...
constexpr const char* spriteFile = "Data/Particle.bmp";
// ...or to PARTICLES_DATA_DIR when that is set: the launchers set it, so the
// user's own working directory (and relative file names in
// PARTICLES_VIDEO_SOURCE) stay as they were.
std::string spritePath();

// OpenGL name of the sprite texture; 0 until it has loaded.
extern unsigned int spriteTexture;

// Loads the sprite and sets the fixed GL state and projection for a width x height view.
void initGL(int width, int height);

// Once a pass: where the browser has given back a GL context it took away,
// everything initGL made is made again in it. Nothing elsewhere.
void renewGLIfRestored(int width, int height);

// Uploads the sprite as spriteTexture; 1 on success, 0 without an image (or
// one larger than this GL takes, which it says on standard error).
int loadSpriteTexture();

// Reads a DIB file; null, quietly, when it is not a readable regular file.
RgbImage* loadImageFile(const char* path);
