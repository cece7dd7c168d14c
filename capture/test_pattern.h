#pragma once

#include "frame_source.h"

// A moving picture the program makes itself, for a platform without GStreamer
// or a camera that cannot start: a bright ball circling over dark vertical
// bars. Every copy is the next frame.
class TestPatternSource : public FrameSource {
public:
    TestPatternSource(int width, int height) : width(width), height(height) {}
    bool copyNewestFrame(unsigned char* buffer, int* bytes) override;

    long framesMade = 0;

private:
    int width;
    int height;
};
