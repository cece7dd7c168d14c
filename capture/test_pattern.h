#pragma once

#include <functional>

#include "frame_source.h"

// A moving picture the program makes itself, shown when there is no camera or
// it fails: a bright ball circling over dark vertical bars, 30 frames a second
// whatever the pass rate, one turn in four seconds.
class TestPatternSource : public FrameSource {
public:
    // clock: seconds, from any start.
    TestPatternSource(int width, int height, std::function<double()> clock);
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;

    static constexpr int framesPerSecond = 30;

private:
    int width;
    int height;
    std::function<double()> clock;
    double startedAt;
    long lastFrame = -1;
};
