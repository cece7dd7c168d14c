#include "gl_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>
#include <cstdlib>

#include "image/dib_loader.h"

unsigned int spriteTexture = 0;

RgbImage* loadImageFile(const char* path)
{
    if (!path)
        return nullptr;

    // A missing sprite is reported once by initGL, not by the loader.
    FILE* file = std::fopen(path, "r");
    if (!file)
        return nullptr;
    std::fclose(file);

    return LoadDibImage(path);
}

int loadSpriteTexture()
{
    RgbImage* image = loadImageFile("Data/Particle.bmp");
    if (!image)
        return 0;

    glGenTextures(1, &spriteTexture);
    glBindTexture(GL_TEXTURE_2D, spriteTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows of any width arrive packed; set the unpack alignment to match, then
    // put the default back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first image row (the bottom of the picture) becomes texture row t = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 image->data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::free(image->data);
    std::free(image);
    return 1;
}

void initGL(int width, int height)
{
    if (!loadSpriteTexture())
        std::printf("failed loading texture!");

    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDisable(GL_DEPTH_TEST);
    // Additive blending: overlapping sprites add up and never hide one another.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);

    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(width) / height, 1.0, 1024.0);
}
