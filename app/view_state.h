#pragma once

// The process-wide view and mode state, driven by the mouse and keyboard. The
// values below are where it starts, in place before main runs.
struct ViewState {
    float angleX = 0.0f;            // turn about the x axis, radians
    float angleY = 0.0f;            // turn about the y axis, radians
    float angularVelocityX = 0.0f;  // radians per pass
    float angularVelocityY = 0.0f;
    float zoomDepth = -35.0f;       // translation of the whole grid along z
    float zoomVelocity = 0.0f;      // grid units per pass
    bool leftButtonDown = false;    // motion spins
    bool rightButtonDown = false;   // motion zooms
    bool twinkleEnabled = true;
    bool cameraColors = false;      // true: camera colours; false: palette
};

extern ViewState viewState;

// Advances the angles and the zoom by their velocities, then damps the velocities.
void updateView();
