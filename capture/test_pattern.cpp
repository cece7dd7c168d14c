/*
 * Draws each test-pattern frame from the clock alone: the elapsed time gives a frame number that
 * places the ball, so each frame number is drawn once and repeated calls within it return false.
 */
#include "test_pattern.h"

#include <cmath>
#include <utility>

TestPatternSource::TestPatternSource(int width, int height, std::function<double()> clock)
    : width(width), height(height), clock(std::move(clock)), startedAt(this->clock())
{
}

bool TestPatternSource::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    const int frameSize = width * height * 3;
    const long frame = static_cast<long>((clock() - startedAt) * framesPerSecond);
    if (*bytes < frameSize || frame == lastFrame)
        return false;
    lastFrame = frame;
    // 120 frames at 30 a second make one turn in four seconds; frame 30 is a quarter turn, putting
    // the ball at 0.5 width and 0.8 height.
    const double angle = 6.283185307179586 * (frame % 120) / 120.0;  // 2 pi
    const double ballX = width * (0.5 + 0.3 * std::cos(angle));
    const double ballY = height * (0.5 + 0.3 * std::sin(angle));
    const double radius = height / 6.0;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // rows are stored bottom first
        unsigned char* out = buffer + row * width * 3;
        for (int x = 0; x < width; ++x) {
            const bool inBall = std::hypot(x - ballX, y - ballY) < radius;
            const unsigned char bar = (x * 8 / width) % 2 ? 40 : 20;
            out[x * 3 + 0] = inBall ? 255 : bar;      // blue
            out[x * 3 + 1] = inBall ? 255 : bar;      // green
            out[x * 3 + 2] = inBall ? 255 : bar / 2;  // red
        }
    }
    *bytes = frameSize;
    return true;
}
