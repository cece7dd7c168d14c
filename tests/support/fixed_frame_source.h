#pragma once

// A frame source for tests: hands over whatever frame the test put in, once.
#include <cstring>
#include <vector>

#include "capture/frame_source.h"

struct FixedFrameSource : FrameSource {
    std::vector<unsigned char> frame;
    bool fresh = false;
    int copies = 0;

    bool copyNewestFrame(unsigned char* buffer, int* bytes) override
    {
        if (!fresh || *bytes < static_cast<int>(frame.size()))
            return false;
        std::memcpy(buffer, frame.data(), frame.size());
        *bytes = static_cast<int>(frame.size());
        fresh = false;
        ++copies;
        return true;
    }

    void show(const std::vector<unsigned char>& next)
    {
        frame = next;
        fresh = true;
    }

    // The one source the grabber under test starts.
    static FixedFrameSource* current;
    static FrameSource* start(int width, int height)
    {
        current = new FixedFrameSource;
        current->frame.assign(static_cast<size_t>(width) * height * 3, 0);
        return current;
    }
};
