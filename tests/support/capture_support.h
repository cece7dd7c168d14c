#pragma once

// Helpers for tests that run real GStreamer pipelines.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_source.h"
#include "png_file.h"
#include "test_files.h"

// Polls source until it hands over a frame or the time runs out.
inline bool waitForFrame(FrameSource* source, std::vector<unsigned char>& buffer, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        int bytes = static_cast<int>(buffer.size());
        if (source->copyNewestFrame(buffer.data(), &bytes))
            return bytes == static_cast<int>(buffer.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A picture whose quarters differ: top-left red, top-right green, bottom-left
// blue, bottom-right white.
inline std::vector<unsigned char> quarterPicture(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            bool top = y < height / 2, left = x < width / 2;
            if (top && left) p[0] = 255;
            else if (top) p[1] = 255;
            else if (left) p[2] = 255;
            else p[0] = p[1] = p[2] = 255;
        }
    return rgb;
}
