/*
 * Checks, case by case, which index chooseCameraMode picks from a list of modes and how
 * centreCropTo4by3 trims a picture to its 4:3 centre. The selection cases expect a mode of at
 * least 25 fps first, raw before JPEG among those, then the smallest that is at least 160x120, and
 * -1 for no modes.
 */
#include <gtest/gtest.h>

#include "capture/camera_mode.h"

namespace {

// A raw mode: the JPEG flag false, the named format, the size, and fps followed by 1 as its rate.
CameraMode raw(int w, int h, int fps, const char* format = "YUY2")
{
    return CameraMode{false, format, w, h, fps, 1};
}

CameraMode mjpeg(int w, int h, int fps)
{
    return CameraMode{true, "", w, h, fps, 1};
}

}  // namespace

// In the first case 1280x720 at 10 and 160x120 at 15 are too slow and the fast 1280x720 JPEG mode
// loses to raw ones, leaving 640x480 and 320x240, so the smaller, index 2, wins.
TEST(CameraMode, ChoosesFastThenRawThenSmallestLargeEnough)
{
    struct Case { const char* camera; std::vector<CameraMode> modes; int chosen; };
    const Case cases[] = {
        {"YUYV webcam: 160x120 is too slow, 320x240 raw wins",
         {raw(1280, 720, 10), raw(640, 480, 30), raw(320, 240, 30), raw(160, 120, 15), mjpeg(1280, 720, 30)}, 2},
        {"MJPEG-only camera: smallest fast JPEG mode",
         {mjpeg(1920, 1080, 30), mjpeg(640, 480, 30), mjpeg(320, 240, 15)}, 1},
        {"raw only slow, MJPEG fast: speed first",
         {raw(640, 480, 10), mjpeg(640, 480, 30)}, 1},
        {"16:9 camera",
         {raw(1280, 720, 30), raw(640, 360, 30), raw(1920, 1080, 30)}, 1},
        {"exactly 160x120 at 30",
         {raw(320, 240, 30), raw(160, 120, 30)}, 1},
        {"everything smaller than 160x120: the largest",
         {raw(80, 60, 30), raw(128, 96, 30)}, 1},
        {"nothing reaches 25 fps: the fastest",
         {raw(640, 480, 10), raw(640, 480, 15)}, 1},
        {"slow camera: the fastest rate comes before the smallest size",
         {raw(320, 240, 5), raw(640, 480, 15), raw(1280, 720, 15)}, 1},
        {"a mode without a size is never chosen",
         {raw(0, 0, 30), raw(640, 0, 30), raw(640, 480, 10)}, 2},
        {"no modes", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseCameraMode(c.modes), c.chosen) << c.camera;
}

// For 640x360 a 4:3 width is 480, so 160 columns go, 80 from each side; with 641 the odd column
// comes off the right.
TEST(CameraMode, CentreCropsToFourByThree)
{
    struct Case { int w, h; Crop crop; };
    const Case cases[] = {
        {640, 480, {0, 0, 0, 0}},
        {640, 360, {80, 80, 0, 0}},
        {1280, 720, {160, 160, 0, 0}},
        {1920, 1080, {240, 240, 0, 0}},
        {641, 480, {0, 1, 0, 0}},
        {480, 480, {0, 0, 60, 60}},  // a square picture loses top and bottom
    };
    for (const Case& c : cases) {
        Crop crop = centreCropTo4by3(c.w, c.h);
        EXPECT_EQ(crop.left, c.crop.left) << c.w << "x" << c.h;
        EXPECT_EQ(crop.right, c.crop.right) << c.w << "x" << c.h;
        EXPECT_EQ(crop.top, c.crop.top) << c.w << "x" << c.h;
        EXPECT_EQ(crop.bottom, c.crop.bottom) << c.w << "x" << c.h;
        EXPECT_EQ((c.w - crop.left - crop.right) * 3, (c.h - crop.top - crop.bottom) * 4);
    }
}
