// Drawing 1,200 particles (issuing the calls and finishing them, without the
// buffer swap) and loading the shipped sprite. Needs a display: run it under
// tests/display/with_xvfb.sh from the project root.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/video_setup.h"
#include "app/view_state.h"
#include "image/dib_loader.h"
#include "particles/animation.h"
#include "particles/particle_field.h"
#include "render/draw_frame.h"
#include "render/gl_setup.h"

namespace {

bool openDisplay()
{
    static bool open = false;
    if (open)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        return false;
    requestGLAttributes();
    if (!SDL_SetVideoMode(displayWidth, displayHeight, displayBitsPerPixel, SDL_OPENGL))
        return false;
    initGL(displayWidth, displayHeight);
    setGridSize();
    createParticleField();
    rotateParticles();
    open = true;
    return true;
}

void BM_drawFrameWithoutSwap(benchmark::State& state)
{
    if (!openDisplay()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        drawParticles();
        glFinish();
    }
}
BENCHMARK(BM_drawFrameWithoutSwap)->Unit(benchmark::kMicrosecond);

// Issuing the calls only: what the main thread spends before the GPU works.
void BM_drawFrameIssueOnly(benchmark::State& state)
{
    if (!openDisplay()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        drawParticles();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_drawFrameIssueOnly)->Unit(benchmark::kMicrosecond);

void BM_loadSprite(benchmark::State& state)
{
    for (auto _ : state) {
        RgbImage* image = LoadDibImage("Data/Particle.bmp");
        if (!image) {
            state.SkipWithError("Data/Particle.bmp not found: run from the project root");
            return;
        }
        std::free(image->data);
        std::free(image);
    }
}
BENCHMARK(BM_loadSprite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
