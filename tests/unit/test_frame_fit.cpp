#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/frame_fit.h"
#include "capture/frame_source.h"

namespace {

// Blue-green-red, as the frames carry them.
struct Bgr {
    unsigned char b, g, r;
    bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};
const Bgr red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, white{255, 255, 255};
const Bgr bar{255, 0, 255};  // outside the 4:3 part
const unsigned char fillByte = 0xab;  // pads each row
const Bgr fill{fillByte, fillByte, fillByte};

// A frame as a device would deliver it: a quartered 4:3 picture (top-left
// red, top-right green, bottom-left blue, bottom-right white) in the
// rectangle (left, top, w, h), bars around it, rows padded to stride.
std::vector<unsigned char> deviceFrame(const FrameLayout& layout, int left, int top, int w, int h)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(layout.stride) * layout.height, fillByte);
    for (int y = 0; y < layout.height; ++y) {  // y from the top of the picture
        const int memoryRow = layout.topDown ? y : layout.height - 1 - y;
        for (int x = 0; x < layout.width; ++x) {
            Bgr c = bar;
            if (x >= left && x < left + w && y >= top && y < top + h) {
                const bool upper = y - top < h / 2, leftHalf = x - left < w / 2;
                c = upper ? (leftHalf ? red : green) : (leftHalf ? blue : white);
            }
            unsigned char* p = &bytes[static_cast<size_t>(memoryRow) * layout.stride + x * 3];
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    }
    return bytes;
}

}  // namespace

TEST(FitFrame, AnyDeviceFrameBecomesTheUprightQuarteredPicture)
{
    // The 4:3 part of each size, worked out by hand: the centre of a wide
    // frame, the middle band of a tall one.
    struct Case { const char* name; FrameLayout layout; int left, top, w, h; };
    const Case cases[] = {
        {"160x120 bottom-up", {160, 120, 480, false}, 0, 0, 160, 120},
        {"160x120 top-down", {160, 120, 480, true}, 0, 0, 160, 120},
        {"320x240", {320, 240, 960, false}, 0, 0, 320, 240},
        {"640x480 top-down", {640, 480, 1920, true}, 0, 0, 640, 480},
        {"1280x720 wide", {1280, 720, 3840, false}, 160, 0, 960, 720},
        {"176x144 tall, top-down", {176, 144, 528, true}, 0, 6, 176, 132},
        {"161x121 rows padded", {161, 121, 484, false}, 0, 0, 161, 120},
        {"120x160 portrait", {120, 160, 360, true}, 0, 35, 120, 90},
        {"80x60 smaller", {80, 60, 240, false}, 0, 0, 80, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> frame = deviceFrame(c.layout, c.left, c.top, c.w, c.h);
        std::vector<unsigned char> out(cameraFrameBytes, 0);
        fitFrame(frame.data(), c.layout, out.data(), cameraWidth, cameraHeight);

        int wrong = 0;
        std::string first;
        for (int row = 0; row < cameraHeight; ++row) {  // row 0 is the bottom
            for (int col = 0; col < cameraWidth; ++col) {
                const unsigned char* p = &out[(row * cameraWidth + col) * 3];
                const Bgr got{p[0], p[1], p[2]};
                // The quarter boundaries may land a pixel either way when scaled.
                const bool nearBoundary =
                    std::abs(2 * row + 1 - cameraHeight) <= 2 || std::abs(2 * col + 1 - cameraWidth) <= 2;
                const bool upper = row >= cameraHeight / 2, leftHalf = col < cameraWidth / 2;
                const Bgr want = upper ? (leftHalf ? red : green) : (leftHalf ? blue : white);
                const bool ok = nearBoundary ? !(got == bar || got == fill) : got == want;
                if (!ok && wrong++ == 0)
                    first = std::to_string(col) + "," + std::to_string(row);
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels off the quartered picture; first at " << first;
    }
}

TEST(FitFrame, SameSizeBottomUpIsAnExactCopy)
{
    const FrameLayout layout{cameraWidth, cameraHeight, cameraWidth * 3, false};
    std::vector<unsigned char> frame(cameraFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7 + i / 480);
    std::vector<unsigned char> out(cameraFrameBytes, 0);
    fitFrame(frame.data(), layout, out.data(), cameraWidth, cameraHeight);
    EXPECT_EQ(out, frame);
}
