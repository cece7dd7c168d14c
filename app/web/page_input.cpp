// The page's way into the program's input (web/input.js): drags measured in
// CSS pixels, whatever the screen's pixel density, with touch gestures
// already turned into drags, and the page's buttons pressing the program's
// keys. Each becomes the SDL event the desktop program gets and goes through
// the same handler.
//
// Handled at once rather than queued: Emscripten's SDL_PushEvent copies only
// a key event's bytes, which cuts a motion event's xrel and yrel off, and the
// browser runs no pass between a page event and the next frame, so the next
// pass sees the same state either way.
#include <SDL.h>
#include <emscripten.h>

#include "app/input.h"
#include "app/view_state.h"

extern "C" {

// button: 1 left, 3 right; down: 1 pressed, 0 released.
EMSCRIPTEN_KEEPALIVE void particlesMouseButton(int button, int down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    handleEvent(event);
}

// A movement in CSS pixels, with the buttons held (SDL_BUTTON masks).
EMSCRIPTEN_KEEPALIVE void particlesMouseMotion(int xrel, int yrel, int buttons)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.state = static_cast<Uint32>(buttons);
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    handleEvent(event);
}

// A key as the keyboard gives it (SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE).
EMSCRIPTEN_KEEPALIVE void particlesPressKey(int sym)
{
    SDL_keysym keysym{};
    keysym.sym = static_cast<SDLKey>(sym);
    handleKeyPress(keysym);
}

// What the page's buttons show: 1 twinkling, 2 camera colours.
EMSCRIPTEN_KEEPALIVE int particlesModes()
{
    return (viewState.twinkleEnabled ? 1 : 0) | (viewState.cameraColors ? 2 : 0);
}
}
