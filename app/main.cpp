// particles_windowed and particles_fullscreen: a grid of glowing sprites whose
// depth follows the brightness of the camera picture. Both programs come from
// this file; PARTICLES_FULLSCREEN picks the display.
#include <SDL.h>
#include <cstdio>

#include "capture/video_grabber.h"
#include "input.h"
#include "particles/animation.h"
#include "particles/particle_field.h"
#include "quit.h"
#include "render/draw_frame.h"
#include "render/gl_setup.h"
#include "video_setup.h"
#include "view_state.h"

#ifdef PARTICLES_FULLSCREEN
static const Uint32 videoFlags = SDL_OPENGL | SDL_FULLSCREEN;
#else
static const Uint32 videoFlags = SDL_OPENGL;
#endif

int main(int, char**)
{
    // Initialise: display, GL, camera, particles.
    chooseVideoDriver();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "Video initialization failed: %s\n", videoInitError());
        quitProgram(1);
    }
    if (!SDL_GetVideoInfo()) {
        std::fprintf(stderr, "Video query failed: %s\n", SDL_GetError());
        quitProgram(1);
    }

    requestGLAttributes();
    if (!SDL_SetVideoMode(displayWidth, displayHeight, displayBitsPerPixel, videoFlags)) {
        std::fprintf(stderr, "Video mode set failed: %s\n", SDL_GetError());
        quitProgram(1);
    }
#ifndef PARTICLES_FULLSCREEN
    SDL_WM_SetCaption("Razudadad1", nullptr);
#endif

    initGL(displayWidth, displayHeight);

    setGridSize();
    videoGrabber = new VideoGrabber(cameraWidth, cameraHeight, gridColumns, gridRows);
    cellColorGrid = videoGrabber->cellColors();
    cellLuminanceGrid = videoGrabber->cellLuminance();

    createParticleField();

    // Loop: runs until Escape or a window-close request ends the process.
    for (;;) {
        handleEvents();
        applyLuminance();
        updateView();
        rotateParticles();
        twinkleParticles();
        drawFrame();
        SDL_Delay(5);
    }
}
