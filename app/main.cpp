// particles_windowed and particles_fullscreen: a grid of glowing sprites whose
// depth follows the brightness of the camera picture. Both programs come from
// this file; PARTICLES_FULLSCREEN picks the display.
#include <SDL.h>
#include <cstdio>
#include <string>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "capture/video_grabber.h"
#include "common/write_text.h"
#include "input.h"
#include "left_running.h"
#include "particles/animation.h"
#include "particles/particle_field.h"
#include "quit.h"
#include "render/draw_frame.h"
#include "render/gl_setup.h"
#include "video_setup.h"
#include "view_state.h"

#ifdef PARTICLES_FULLSCREEN
static const Uint32 videoFlags = SDL_OPENGL | SDL_FULLSCREEN;
static const bool fullScreen = true;
#else
static const Uint32 videoFlags = SDL_OPENGL;
static const bool fullScreen = false;
#endif

// One pass of the main loop.
static void runPass()
{
    handleEvents();
    applyLuminance();
    updateView();
    rotateParticles();
    twinkleParticles();
    renewGLIfRestored(displayWidth, displayHeight);
    drawFrame();
    tendScreen(fullScreen);
}

// One line on standard error, written at once (common/write_text.h).
static void sayFailure(const char* what, const char* why)
{
    writeText(stderr, std::string(what) + (why ? why : "") + "\n");
}

int main(int, char**)
{
    // Initialise: display, GL, camera, particles.
    chooseVideoDriver();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        sayFailure("Video initialization failed: ", videoInitError());
        quitProgram(1);
    }
    if (!SDL_GetVideoInfo()) {
        sayFailure("Video query failed: ", SDL_GetError());
        quitProgram(1);
    }

    requestGLAttributes();
    const bool modeSet = SDL_SetVideoMode(displayWidth, displayHeight, displayBitsPerPixel, videoFlags);
    if (const char* why = videoModeError(modeSet)) {
        sayFailure("Video mode set failed: ", why);
        quitProgram(1);
    }
#ifndef PARTICLES_FULLSCREEN
    SDL_WM_SetCaption("Razudadad1", nullptr);
#endif
    keepScreenAwake();

    initGL(displayWidth, displayHeight);

    setGridSize();
    videoGrabber = new VideoGrabber(cameraWidth, cameraHeight, gridColumns, gridRows);
    cellColorGrid = videoGrabber->cellColors();
    cellLuminanceGrid = videoGrabber->cellLuminance();

    createParticleField();

    // Loop: runs until Escape or a window-close request ends the process.
#ifdef __EMSCRIPTEN__
    // The browser calls each pass when it can draw; the page must not block.
    emscripten_set_main_loop(runPass, 0, 1);
#else
    for (;;) {
        runPass();
        SDL_Delay(5);
    }
#endif
}
