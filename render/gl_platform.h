#pragma once

// The few GL calls that differ by platform. The desktop programs make the GL
// 1.1 calls as they stand; the browser build makes the same calls on our own
// GL 1.1 layer over WebGL (render/web/gl11.h), or, as the reference the web
// test compares that layer with, on Emscripten's legacy GL emulation
// (PARTICLES_GL_EMULATION).
#include <GL/gl.h>

#if defined(__EMSCRIPTEN__) && defined(PARTICLES_GL_EMULATION)
// The emulation has no glTexCoord2d, and takes no component count as an
// internal format.
inline void spriteTexCoord(int s, int t) { glTexCoord2f(static_cast<float>(s), static_cast<float>(t)); }
constexpr GLint spriteInternalFormat = GL_RGB;
#else
#ifdef __EMSCRIPTEN__
#include "render/web/gl11.h"
#endif
inline void spriteTexCoord(int s, int t) { glTexCoord2d(s, t); }
constexpr GLint spriteInternalFormat = 3;  // three components: red, green, blue
#endif

#if defined(__EMSCRIPTEN__) && !defined(PARTICLES_GL_EMULATION)
// A browser may take WebGL away (a phone's GPU reset) and give it back empty.
inline bool glContextRestored() { return gl11ContextRestored(); }
#else
inline bool glContextRestored() { return false; }
#endif

#ifdef __EMSCRIPTEN__
// WebGL has no proxy textures: its largest side is the measure.
inline bool glTakesSprite(int width, int height)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return width <= largest && height <= largest;
}
#else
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
