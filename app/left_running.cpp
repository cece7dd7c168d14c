// How each library keeps the screen on: SDL 2 (under sdl12-compat) suspends
// the X screen saver itself and asks the desktop not to idle; classic SDL
// 1.2 does neither, so the X screen saver's count is reset here once a
// second. On Windows the system is told the display is in use.
#include "left_running.h"

#include <SDL.h>
#if defined(SDL_VIDEO_DRIVER_X11) && !defined(__EMSCRIPTEN__)
#include <SDL_syswm.h>
#define PARTICLES_X11_SCREEN_SAVER 1
#endif
#ifdef _WIN32
#include <windows.h>
#endif

static Uint32 lastMotion = 0;
static bool pointerShown = true;

void keepScreenAwake()
{
#ifdef _WIN32
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
#endif
}

void notePointerMotion()
{
    lastMotion = SDL_GetTicks();
}

#ifdef PARTICLES_X11_SCREEN_SAVER
static void resetScreenSaver()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    XResetScreenSaver(info.info.x11.display);
    XFlush(info.info.x11.display);
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
}
#endif

void tendScreen(bool fullScreen)
{
    const Uint32 now = SDL_GetTicks();
    if (fullScreen) {
        const bool show = now - lastMotion < idlePointerMs;
        if (show != pointerShown) {
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
            pointerShown = show;
        }
    }
#ifdef PARTICLES_X11_SCREEN_SAVER
    static Uint32 lastReset = 0;
    if (now - lastReset >= 1000) {
        lastReset = now;
        resetScreenSaver();
    }
#endif
}
