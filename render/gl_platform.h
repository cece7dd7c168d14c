#pragma once

// The few GL calls that differ in the browser build (Emscripten's emulation of
// GL 1.1 on WebGL); the desktop build makes the GL 1.1 calls as they stand.
#include <GL/gl.h>

#ifdef __EMSCRIPTEN__
// The emulation has no glTexCoord2d, and takes no component count as an
// internal format.
inline void spriteTexCoord(int s, int t) { glTexCoord2f(static_cast<float>(s), static_cast<float>(t)); }
constexpr GLint spriteInternalFormat = GL_RGB;
// WebGL has no proxy textures: its largest side is the measure.
inline bool glTakesSprite(int width, int height)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return width <= largest && height <= largest;
}
#else
inline void spriteTexCoord(int s, int t) { glTexCoord2d(s, t); }
constexpr GLint spriteInternalFormat = 3;  // three components: red, green, blue
// Whether this GL takes an RGB texture of that size: asked of a proxy texture.
inline bool glTakesSprite(int width, int height)
{
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, spriteInternalFormat, width, height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    GLint taken = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &taken);
    return taken != 0;
}
#endif
