#include "camera_mode.h"

#include <cmath>
#include <tuple>

namespace {

const double fastEnough = 25.0;
const double preferred = 30.0;

// Whether a is the better rate to ask than b (b may be none yet).
bool betterRate(double a, double b)
{
    if (b <= 0)
        return a > 0;
    const bool aFast = a >= fastEnough, bFast = b >= fastEnough;
    if (aFast != bFast)
        return aFast;
    if (aFast)
        return std::abs(a - preferred) < std::abs(b - preferred);
    return a > b;
}

// Smaller is better, field by field. Below 25 fps every frame counts, so a
// slow camera's fastest mode comes first.
std::tuple<int, double, int, int, long long, int> rank(const CameraMode& m, double fps, int index)
{
    const bool fast = fps >= fastEnough;
    const bool bigEnough = m.width >= 160 && m.height >= 120;
    const long long area = static_cast<long long>(m.width) * m.height;
    return std::make_tuple(fast ? 0 : 1, fast ? 0.0 : -fps, m.jpeg ? 1 : 0, bigEnough ? 0 : 1,
                           bigEnough ? area : -area, index);
}

}  // namespace

FrameRate chooseFrameRate(const CameraMode& mode)
{
    FrameRate best;
    auto consider = [&best](FrameRate rate) {
        if (rate.denominator > 0 && rate.numerator > 0 && betterRate(rate.fps(), best.fps()))
            best = rate;
    };
    for (const FrameRate& rate : mode.rates)
        consider(rate);
    // A range offers its two ends and, where it holds it, 30 itself: of
    // these the rule finds the rate a list would give.
    for (const RateRange& range : mode.rateRanges) {
        consider(range.fastest);
        consider(range.slowest);
        if (range.slowest.fps() <= preferred && range.fastest.fps() >= preferred)
            consider(FrameRate{30, 1});
    }
    return best;
}

CameraChoice chooseCameraMode(const std::vector<CameraMode>& modes)
{
    CameraChoice best;
    double bestFps = 0;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        if (modes[i].width <= 0 || modes[i].height <= 0)
            continue;
        const FrameRate rate = chooseFrameRate(modes[i]);
        if (best.index < 0 || rank(modes[i], rate.fps(), i) < rank(modes[best.index], bestFps, best.index)) {
            best.index = i;
            best.rate = rate;
            bestFps = rate.fps();
        }
    }
    return best;
}

Crop centreCropTo4by3(int width, int height)
{
    Crop crop = {0, 0, 0, 0};
    long long w = width, h = height;
    if (w * 3 > h * 4) {  // wider than 4:3
        int cut = static_cast<int>(w - h * 4 / 3);
        crop.left = cut / 2;
        crop.right = cut - crop.left;
    } else if (w * 3 < h * 4) {  // taller than 4:3
        int cut = static_cast<int>(h - w * 3 / 4);
        crop.top = cut / 2;
        crop.bottom = cut - crop.top;
    }
    return crop;
}
