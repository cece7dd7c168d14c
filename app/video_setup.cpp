#include "video_setup.h"

#include <SDL.h>
#include <cstdlib>
#include <string>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

static bool driverChosenForUser = false;

void chooseVideoDriver()
{
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    // sdl12-compat draws a GL program through a scaling copy: a full screen
    // then shows a magnified, cropped part of the picture, and even a window
    // of exactly the asked size pays for the copy. Unscaled, both libraries
    // show the whole picture centred. A setting the user made is kept.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);

    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver)
        return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    driverChosenForUser = true;
#endif
}

const char* videoInitError()
{
    if (!driverChosenForUser)
        return SDL_GetError();
    static std::string text;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        text = "there is no display to open (DISPLAY is not set)";
    else
        text = std::string("cannot open the display \"") + display + "\"";
    return text.c_str();
}

void requestGLAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

const char* videoModeError(bool modeSet)
{
    if (!modeSet)
        return SDL_GetError();
#ifdef __EMSCRIPTEN__
    if (!emscripten_webgl_get_current_context())
        return "this browser gives the page no WebGL (it may be turned off, or the graphics driver refused)";
#endif
    return nullptr;
}
