#include "test_pattern.h"

#include <cmath>

bool TestPatternSource::copyNewestFrame(unsigned char* buffer, int* bytes)
{
    const int frameSize = width * height * 3;
    if (*bytes < frameSize)
        return false;
    // One turn of the ball in 120 frames, about four seconds in a browser.
    const double angle = 6.283185307179586 * (framesMade % 120) / 120.0;  // 2 pi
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
    ++framesMade;
    return true;
}
