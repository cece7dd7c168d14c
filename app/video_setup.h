#pragma once

// Keeps SDL on the X11 driver unless the user chose a driver with
// SDL_VIDEODRIVER: without an X display SDL would otherwise fall back to a
// text-mode or off-screen driver, print to the terminal or run unseen. Also
// turns sdl12-compat's GL scaling off unless the user set it.
void chooseVideoDriver();

// The text for a failed SDL_Init: SDL's own, or, when X11 was chosen for the
// user, which display could not be opened (SDL's text says nothing useful then).
const char* videoInitError();
