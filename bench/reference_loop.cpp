// The reference for the pass rate: the same start-up and drawing as the
// programs, but no camera and no animation, only the grid drawn every pass.
#include <SDL.h>
#include <cstdio>

#include "app/input.h"
#include "app/video_driver.h"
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
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!SDL_SetVideoMode(640, 480, 32, SDL_OPENGL)) {
        std::fprintf(stderr, "reference_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Razudadad1", nullptr);
    initGL(640, 480);
    gridColumns = 40;
    gridRows = 30;
    createParticleField();
    rotateParticles();

    for (;;) {
        handleEvents();
        drawFrame();
        SDL_Delay(5);
    }
}
