#pragma once

// A frame as a capture graph delivered it: 3-byte pixels, rows stride bytes
// apart, the bottom row first unless topDown.
struct FrameLayout {
    int width;
    int height;
    int stride;
    bool topDown;
};

// Copies the centre 4:3 part of source, scaled to width x height by nearest
// pixel, into out as the frame contract wants it: rows packed, bottom row first.
// Whatever size or row order a device connected, the sampler gets its frame.
void fitFrame(const unsigned char* source, const FrameLayout& layout, unsigned char* out, int width, int height);
