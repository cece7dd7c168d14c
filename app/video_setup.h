#pragma once

// What SDL's video needs before the display opens, and the display itself.

// The display: 640 by 480 at 32 bits per pixel.
constexpr int displayWidth = 640;
constexpr int displayHeight = 480;
constexpr int displayBitsPerPixel = 32;

// Keeps SDL on the X11 driver unless the user chose a driver with
// SDL_VIDEODRIVER: without an X display SDL would otherwise fall back to a
// text-mode or off-screen driver, print to the terminal or run unseen. Also
// turns sdl12-compat's GL scaling off unless the user set it.
void chooseVideoDriver();

// The text for a failed SDL_Init: SDL's own, or, when X11 was chosen for the
// user, which display could not be opened (SDL's text says nothing useful then).
const char* videoInitError();

// Asks SDL for the OpenGL buffers: 5 bits per colour, a 16-bit depth buffer,
// double buffering. SDL may grant more; nothing checks what it granted.
void requestGLAttributes();

// Why the display that SDL_SetVideoMode just returned (or did not) cannot be
// drawn on, or null when it can: SDL's own error when the mode failed; in the
// browser also a page that got no WebGL, which SDL does not notice.
const char* videoModeError(bool modeSet);
