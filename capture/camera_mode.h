#pragma once

#include <string>
#include <vector>

// One capture mode a camera offers.
struct CameraMode {
    bool jpeg;              // image/jpeg (MJPEG) rather than raw video
    std::string rawFormat;  // the raw pixel format, e.g. "YUY2"; empty for JPEG
    int width;
    int height;
    int rateNumerator;      // the frame rate to ask for; 0 when the camera names none
    int rateDenominator;
};

// The mode to capture in, as an index into modes, or -1 when there is none.
// At least 25 fps first (or, when no mode is that fast, the fastest), raw
// before MJPEG, then the smallest size of at least 160x120 (or, when every
// size is smaller, the largest). Modes without a size are never chosen.
int chooseCameraMode(const std::vector<CameraMode>& modes);

// Pixels to cut from each side so that a picture of this size becomes 4:3
// around its centre.
struct Crop {
    int left, right, top, bottom;
};
Crop centreCropTo4by3(int width, int height);
