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
#include "video_driver.h"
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

    // SDL may grant more than asked; none of these is checked.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    if (!SDL_SetVideoMode(640, 480, 32, videoFlags)) {
        std::fprintf(stderr, "Video mode set failed: %s\n", SDL_GetError());
        quitProgram(1);
    }
#ifndef PARTICLES_FULLSCREEN
    SDL_WM_SetCaption("Razudadad1", nullptr);
#endif

    initGL(640, 480);

    gridColumns = 40;
    gridRows = 30;
    videoGrabber = new VideoGrabber(160, 120, gridColumns, gridRows);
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
