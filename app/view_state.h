#pragma once

// The process-wide view and mode state, driven by the mouse and keyboard.
struct ViewState {
    float angleX;            // turn about the x axis, radians
    float angleY;            // turn about the y axis, radians
    float angularVelocityX;  // radians per pass
    float angularVelocityY;
    float zoomDepth;         // translation of the whole grid along z
    float zoomVelocity;      // grid units per pass
    bool leftButtonDown;     // motion spins
    bool rightButtonDown;    // motion zooms
    bool twinkleEnabled;
    bool cameraColors;       // true: camera colours; false: palette
};

extern ViewState viewState;

// Advances the angles and the zoom by their velocities, then damps the velocities.
void updateView();
