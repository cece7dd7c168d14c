#pragma once

#include <string>
#include <vector>

// A frame rate as a fraction of frames per second; 0/1 for none.
struct FrameRate {
    int numerator = 0;
    int denominator = 1;
    double fps() const { return denominator > 0 ? double(numerator) / denominator : 0.0; }
};

// Every rate from slowest to fastest, as a driver gives a range (GStreamer's
// fraction range; DirectShow's minimum and maximum frame interval).
struct RateRange {
    FrameRate slowest, fastest;
};

// One capture mode a camera offers, with the rates it offers in it.
struct CameraMode {
    bool jpeg = false;      // image/jpeg (MJPEG) rather than raw video
    std::string rawFormat;  // the raw pixel format, e.g. "YUY2"; empty for JPEG
    int width = 0;
    int height = 0;
    std::vector<FrameRate> rates;       // the rates listed one by one
    std::vector<RateRange> rateRanges;  // and the ranges listed
};

// The rate to ask of a mode: of the rates it offers at 25 fps or more, the
// one nearest 30 (more only costs decoding); when it offers none that fast,
// its fastest; 0/1 when it names no rate at all.
FrameRate chooseFrameRate(const CameraMode& mode);

// The mode to capture in and the rate to ask for it. index is -1 when no
// mode is usable: the camera then keeps the mode it is in, on every platform.
struct CameraChoice {
    int index = -1;
    FrameRate rate;
};

// At least 25 fps first (or, when no mode is that fast, the fastest), raw
// before MJPEG, then the smallest size of at least 160x120 (or, when every
// size is smaller, the largest), then the first listed. Each mode counts at
// the rate chooseFrameRate takes of it. Modes without a size are never chosen.
CameraChoice chooseCameraMode(const std::vector<CameraMode>& modes);

// Pixels to cut from each side so that a picture of this size becomes 4:3
// around its centre.
struct Crop {
    int left, right, top, bottom;
};
Crop centreCropTo4by3(int width, int height);
