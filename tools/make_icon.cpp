// Draws the program's icon as a PNG: make_icon SIZE FILE.png
// A 4 by 4 corner of the particle grid drawn the way the programs draw it:
// the sprite's glow (tools/make_sprite.cpp), palette colours across the
// columns, additive blending, the brightest cells raised toward the viewer so
// their sprites are larger; on a dark tile with rounded corners.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The sprite's brightness at distance t from its centre, in sprite radii.
double glow(double t)
{
    return t < 1.0 ? std::pow(1.0 - t, 2.2) : 0.0;
}

struct Dot {
    double x, y, radius;  // in icon widths
    double red, green, blue;
};

// Palette entries 0, 3, 6 and 9 (red, yellow-green, cyan, violet) for the
// four columns; the middle cells raised.
std::vector<Dot> dots()
{
    const double palette[4][3] = {{1.0, 0.5, 0.5}, {0.75, 1.0, 0.5}, {0.5, 1.0, 1.0}, {0.75, 0.5, 1.0}};
    std::vector<Dot> list;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const bool raised = (row == 1 || row == 2) && (column == 1 || column == 2);
            const double* c = palette[column];
            list.push_back({0.17 + column * 0.22, 0.17 + row * 0.22, raised ? 0.19 : 0.13, c[0], c[1], c[2]});
        }
    return list;
}

// Whether a point (in icon widths) lies on the tile with rounded corners.
double tileCoverage(double x, double y)
{
    const double r = 0.18;
    const double cx = std::clamp(x, r, 1.0 - r), cy = std::clamp(y, r, 1.0 - r);
    return std::hypot(x - cx, y - cy) <= r ? 1.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png (SIZE 16 to 1024)\n", argv[0]);
        return 2;
    }

    // 4 x 4 samples a pixel smooth the edges.
    const int samples = 4;
    const std::vector<Dot> list = dots();
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = (px + (sx + 0.5) / samples) / size;
                    const double y = (py + (sy + 0.5) / samples) / size;
                    const double cover = tileCoverage(x, y);
                    double light[3] = {0.04, 0.04, 0.06};  // the tile
                    for (const Dot& d : list) {
                        const double g = glow(std::hypot(x - d.x, y - d.y) / d.radius);
                        light[0] += g * d.red;
                        light[1] += g * d.green;
                        light[2] += g * d.blue;
                    }
                    for (int c = 0; c < 3; ++c)
                        sum[c] += std::min(light[c], 1.0) * cover;
                    sum[3] += cover;
                }
            }
            unsigned char* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            const double n = samples * samples;
            // Colour un-premultiplied by the coverage, as PNG keeps it.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(
                    std::lround(sum[3] > 0 ? 255.0 * sum[c] / sum[3] : 0.0));
            out[3] = static_cast<unsigned char>(std::lround(255.0 * sum[3] / n));
        }
    }

    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = size;
    png.height = size;
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, argv[2], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], png.message);
        return 1;
    }
    return 0;
}
