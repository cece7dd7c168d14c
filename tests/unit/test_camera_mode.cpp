/*
 * Checks how camera modes are ranked and how each gets its frame rate. Each mode lists discrete
 * rates as fractions plus rate ranges; chooseFrameRate picks one rate per mode, chooseCameraMode
 * ranks the modes by that rate and returns the index together with the rate, and centreCropTo4by3
 * trims a picture to its 4:3 centre.
 */
#include <gtest/gtest.h>

#include "capture/camera_mode.h"

namespace {

// A raw mode with the one rate fps/1; mjpeg below reuses it with an empty format and the JPEG flag
// set.
CameraMode raw(int w, int h, int fps, const char* format = "YUY2")
{
    CameraMode mode;
    mode.rawFormat = format;
    mode.width = w;
    mode.height = h;
    mode.rates = {FrameRate{fps, 1}};
    return mode;
}

CameraMode mjpeg(int w, int h, int fps)
{
    CameraMode mode = raw(w, h, fps, "");
    mode.jpeg = true;
    return mode;
}

// A raw 640x480 mode whose rate lists are replaced, so only the rates differ between cases.
CameraMode withRates(std::vector<FrameRate> rates, std::vector<RateRange> ranges)
{
    CameraMode mode = raw(640, 480, 0);
    mode.rates = std::move(rates);
    mode.rateRanges = std::move(ranges);
    return mode;
}

}  // namespace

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
        {"equal modes: the first listed", {raw(320, 240, 30), raw(320, 240, 30)}, 0},
        {"no modes", {}, -1},
    };
    // Ties keep the first-listed mode, as the equal-modes case expects, and an empty list gives
    // index -1.
    for (const Case& c : cases)
        EXPECT_EQ(chooseCameraMode(c.modes).index, c.chosen) << c.camera;
}

// NTSC's 2997/100 is 29.97, nearer 30 than 25; 15/2 is only 7.5, so 24/1 is the fastest. In the
// DirectShow case each pair reads as 10,000,000 over an interval in 100 ns units, so 166666 is
// about 60 fps and 2000000 is 5; that range holds 30, which comes back as 30/1. A zero numerator
// or denominator, or a negative numerator, is skipped, leaving {0, 1}.
TEST(CameraMode, TheRateIsTheOneNearest30AtLeast25ElseTheFastest)
{
    const FrameRate none{0, 1};
    struct Case { const char* what; CameraMode mode; FrameRate rate; };
    const Case cases[] = {
        {"a list with 30", withRates({{60, 1}, {30, 1}, {15, 1}}, {}), {30, 1}},
        {"an NTSC list", withRates({{2997, 100}, {25, 1}, {15, 1}}, {}), {2997, 100}},
        {"only faster than 30: the nearest", withRates({{120, 1}, {60, 1}}, {}), {60, 1}},
        {"all slow: the fastest", withRates({{5, 1}, {24, 1}, {15, 2}}, {}), {24, 1}},
        {"a range holding 30", withRates({}, {{{5, 1}, {60, 1}}}), {30, 1}},
        {"a range above 30: its slowest", withRates({}, {{{40, 1}, {60, 1}}}), {40, 1}},
        {"a range from 25 to under 30: its fastest", withRates({}, {{{5, 1}, {28, 1}}}), {28, 1}},
        {"a slow range: its fastest", withRates({}, {{{5, 1}, {10, 1}}}), {10, 1}},
        // DirectShow: the entry's default (often the fastest) and its interval range.
        {"a driver's default of 60 within 5 to 60", withRates({{10000000, 166666}}, {{{10000000, 2000000}, {10000000, 166666}}}),
         {30, 1}},
        {"no rate at all", withRates({}, {}), none},
        {"nonsense rates are ignored", withRates({{0, 1}, {30, 0}, {-30, 1}}, {}), none},
    };
    for (const Case& c : cases) {
        const FrameRate rate = chooseFrameRate(c.mode);
        EXPECT_EQ(rate.numerator, c.rate.numerator) << c.what;
        EXPECT_EQ(rate.denominator, c.rate.denominator) << c.what;
    }
    // The choice carries the rate it ranked the mode by.
    const CameraChoice choice = chooseCameraMode({raw(640, 480, 10), withRates({}, {{{5, 1}, {60, 1}}})});
    EXPECT_EQ(choice.index, 1);
    EXPECT_EQ(choice.rate.numerator, 30);
}

// Each case lists the trim as left, right, top, bottom; a square 480x480 keeps 480x360, losing 60
// rows at the top and 60 at the bottom.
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
