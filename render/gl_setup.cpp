#include "gl_setup.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/environment.h"
#include "common/file_check.h"
#include "common/write_text.h"
#include "gl_platform.h"
#include "image/dib_loader.h"

unsigned int spriteTexture = 0;

std::string spritePath()
{
    const std::string dataDir = environmentText("PARTICLES_DATA_DIR");
    if (!dataDir.empty())
        return dataDir + "/" + spriteFile;
    return spriteFile;
}

RgbImage* loadImageFile(const char* path)
{
    if (!path)
        return nullptr;

    // A missing sprite is reported once by initGL, not by the loader. Only a
    // regular file counts: opening a FIFO or a device could block start-up.
    long long size;
    int error;
    const FileState state = checkFile(path, &size, &error);
    if (state != FileState::regular && state != FileState::empty)
        return nullptr;

    return LoadDibImage(path);
}

// Whether this GL takes a width x height RGB texture; says why not, in one line.
static bool textureFits(const RgbImage& image, const std::string& path)
{
    if (glTakesSprite(image.width, image.height))
        return true;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    char sizes[128];
    std::snprintf(sizes, sizeof sizes, " is %d by %d pixels; this OpenGL takes at most %d by %d.\n", image.width,
                  image.height, static_cast<int>(largest), static_cast<int>(largest));
    writeText(stderr, "The sprite " + path + sizes);
    return false;
}

int loadSpriteTexture()
{
    const std::string path = spritePath();
    RgbImage* image = loadImageFile(path.c_str());
    if (!image)
        return 0;
    if (!textureFits(*image, path)) {
        std::free(image->data);
        std::free(image);
        return 0;
    }

    glGenTextures(1, &spriteTexture);
    glBindTexture(GL_TEXTURE_2D, spriteTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows of any width arrive packed; set the unpack alignment to match, then
    // put the default back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first image row (the bottom of the picture) becomes texture row t = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, spriteInternalFormat, image->width, image->height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, image->data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::free(image->data);
    std::free(image);
    return 1;
}

void initGL(int width, int height)
{
    if (!loadSpriteTexture())
        writeText(stdout, "failed loading texture!");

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

void renewGLIfRestored(int width, int height)
{
    if (glContextRestored())
        initGL(width, height);
}
