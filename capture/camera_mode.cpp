#include "camera_mode.h"

#include <tuple>

namespace {

// Smaller is better, field by field. Below 25 fps every frame counts, so a
// slow camera's fastest mode comes first.
std::tuple<int, double, int, int, long long, double> rank(const CameraMode& m)
{
    double fps = m.rateDenominator > 0 ? double(m.rateNumerator) / m.rateDenominator : 0.0;
    bool fast = fps >= 25.0;
    bool bigEnough = m.width >= 160 && m.height >= 120;
    long long area = static_cast<long long>(m.width) * m.height;
    return std::make_tuple(fast ? 0 : 1, fast ? 0.0 : -fps, m.jpeg ? 1 : 0, bigEnough ? 0 : 1,
                           bigEnough ? area : -area, -fps);
}

}  // namespace

int chooseCameraMode(const std::vector<CameraMode>& modes)
{
    int best = -1;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        if (modes[i].width <= 0 || modes[i].height <= 0)
            continue;
        if (best < 0 || rank(modes[i]) < rank(modes[best]))
            best = i;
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
