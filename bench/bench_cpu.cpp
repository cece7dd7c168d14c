// CPU time of the per-pass work outside OpenGL: grabFrame (with the copy of a
// fresh 57,600-byte frame), applyLuminance, updateView, rotateParticles and
// twinkleParticles, alone and together.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/view_state.h"
#include "capture/video_grabber.h"
#include "particles/animation.h"
#include "particles/particle_field.h"

namespace {

// Hands over a new frame on every call, as a camera faster than the loop would.
struct EveryCallSource : FrameSource {
    std::vector<unsigned char> frame;
    EveryCallSource() : frame(cameraFrameBytes)
    {
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i * 31 + i / 480);
    }
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        std::memcpy(buffer, frame.data(), frame.size());
        *bytes = static_cast<int>(frame.size());
        return true;
    }
};

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setGridSize();
    videoGrabber = new VideoGrabber(cameraWidth, cameraHeight, gridColumns, gridRows,
                                    [](int, int) -> FrameSource* { return new EveryCallSource; });
    cellLuminanceGrid = videoGrabber->cellLuminance();
    createParticleField();
    viewState.angularVelocityX = 0.001f;
    viewState.angularVelocityY = 0.002f;
}

void BM_grabFrame(benchmark::State& state)
{
    setUp();
    for (auto _ : state)
        videoGrabber->grabFrame();
}
BENCHMARK(BM_grabFrame);

void BM_applyLuminance(benchmark::State& state)  // includes grabFrame
{
    setUp();
    for (auto _ : state)
        applyLuminance();
}
BENCHMARK(BM_applyLuminance);

void BM_updateView(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        updateView();
        benchmark::DoNotOptimize(viewState.angleX);
    }
}
BENCHMARK(BM_updateView);

void BM_rotateParticles(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        rotateParticles();
        benchmark::DoNotOptimize(particles[particleCount - 1].viewZ);
    }
}
BENCHMARK(BM_rotateParticles);

void BM_twinkleParticles(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        twinkleParticles();
        benchmark::DoNotOptimize(particles[particleCount - 1].alpha);
    }
}
BENCHMARK(BM_twinkleParticles);

// One pass of the main loop without the events and the drawing.
void BM_passOutsideGL(benchmark::State& state)
{
    setUp();
    for (auto _ : state) {
        applyLuminance();
        updateView();
        rotateParticles();
        twinkleParticles();
    }
}
BENCHMARK(BM_passOutsideGL);

}  // namespace

BENCHMARK_MAIN();
