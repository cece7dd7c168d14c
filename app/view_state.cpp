/*
 * Advances the shared view once a pass, so that a mouse drag's spin or zoom coasts on and fades
 * rather than stopping dead.
 */
#include "view_state.h"

ViewState viewState;

void updateView()
{
    ViewState& v = viewState;
    // Each value takes its velocity as it was before this pass's damping.
    v.angleX = static_cast<float>(static_cast<double>(v.angleX) + v.angularVelocityX);
    v.angleY = static_cast<float>(static_cast<double>(v.angleY) + v.angularVelocityY);
    v.angularVelocityX = static_cast<float>(static_cast<double>(v.angularVelocityX) * 0.98f);
    v.angularVelocityY = static_cast<float>(static_cast<double>(v.angularVelocityY) * 0.98f);
    v.zoomDepth = static_cast<float>(static_cast<double>(v.zoomDepth) + v.zoomVelocity);
    // Zoom damps faster than spin: a zoom velocity v moves the grid about 10v in all (v/(1-0.9)),
    // while a spin velocity v turns it about 50v.
    v.zoomVelocity = static_cast<float>(static_cast<double>(v.zoomVelocity) * 0.9f);
}
