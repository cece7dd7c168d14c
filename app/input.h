#pragma once

#include <SDL.h>

// Drains SDL's event queue; ends the process on Escape or a window-close request.
void handleEvents();

// Acts on one event as handleEvents does.
void handleEvent(const SDL_Event& event);

// Return switches twinkling, Space the colour mode, Escape quits.
void handleKeyPress(const SDL_keysym& keysym);
