#pragma once

// For a screen left running (a hall, an exhibition): in full screen the
// pointer hides after idlePointerMs without motion and shows again when the
// mouse moves; the screen is kept from blanking while the program runs.
constexpr unsigned idlePointerMs = 3000;

// Once, after the display has opened.
void keepScreenAwake();

// handleEvent calls it for every motion of the mouse.
void notePointerMotion();

// Once a pass: hides or shows the pointer (full screen only), and keeps the
// screen saver from starting.
void tendScreen(bool fullScreen);
