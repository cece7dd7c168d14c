#include "input.h"

#include "left_running.h"
#include "particles/particle_field.h"
#include "quit.h"
#include "view_state.h"

void handleKeyPress(const SDL_keysym& keysym)
{
    switch (keysym.sym) {
    case SDLK_RETURN:
        if (viewState.twinkleEnabled) {
            // Frozen sprites show at full opacity; their targets are kept for later.
            viewState.twinkleEnabled = false;
            for (int k = 0; k < particleCount; ++k)
                particles[k].alpha = 1.0;
        } else {
            viewState.twinkleEnabled = true;
        }
        break;
    case SDLK_ESCAPE:
        quitProgram(0);
        break;
    case SDLK_SPACE:
        viewState.cameraColors = !viewState.cameraColors;
        break;
    default:
        break;
    }
}

void handleEvent(const SDL_Event& event)
{
    ViewState& v = viewState;
    switch (event.type) {
    case SDL_KEYDOWN:
        handleKeyPress(event.key.keysym);
        break;
    case SDL_MOUSEMOTION:
        notePointerMotion();
        // SDL's queue holds 128 events, so a burst of motion can crowd a
        // button's release out of it. Each motion carries the buttons held
        // when it happened: a held button missing there was released.
        if (v.leftButtonDown && !(event.motion.state & SDL_BUTTON(SDL_BUTTON_LEFT)))
            v.leftButtonDown = false;
        if (v.rightButtonDown && !(event.motion.state & SDL_BUTTON(SDL_BUTTON_RIGHT)))
            v.rightButtonDown = false;
        // Dragging down lowers the x spin, dragging right the y spin; a right
        // drag downward brings the grid nearer.
        if (v.leftButtonDown) {
            v.angularVelocityX = static_cast<float>(v.angularVelocityX - event.motion.yrel * (1.0 / 6000));
            v.angularVelocityY = static_cast<float>(v.angularVelocityY - event.motion.xrel * (1.0 / 6000));
        }
        if (v.rightButtonDown)
            v.zoomVelocity = static_cast<float>(v.zoomVelocity + event.motion.yrel * 0.01);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            v.leftButtonDown = true;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            v.rightButtonDown = true;
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            v.leftButtonDown = false;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            v.rightButtonDown = false;
        break;
    case SDL_QUIT:
        quitProgram(0);
        break;
    default:
        break;
    }
}

void handleEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}
