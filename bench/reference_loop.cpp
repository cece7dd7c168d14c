// The reference for the pass rate: the same start-up and drawing as the
// programs, but no camera and no animation, only the grid drawn every pass.
#include <SDL.h>
#include <cstdio>

#include "app/input.h"
#include "app/video_setup.h"
#include "particles/animation.h"
#include "particles/particle_field.h"
#include "render/draw_frame.h"
#include "render/gl_setup.h"

int main(int, char**)
{
    chooseVideoDriver();  // as the programs do
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "reference_loop: %s\n", SDL_GetError());
        return 1;
    }
    requestGLAttributes();
    if (!SDL_SetVideoMode(displayWidth, displayHeight, displayBitsPerPixel, SDL_OPENGL)) {
        std::fprintf(stderr, "reference_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Razudadad1", nullptr);
    initGL(displayWidth, displayHeight);
    setGridSize();
    createParticleField();
    rotateParticles();

    for (;;) {
        handleEvents();
        drawFrame();
        SDL_Delay(5);
    }
}
