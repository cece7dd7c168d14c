// Writes the sprite, a soft round glow fading to black at the edges, as a
// 64x64 24-bit BMP: make_sprite Data/Particle.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

static void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

static void put32(std::vector<unsigned char>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }

    const int side = 64;
    const uint32_t pixelBytes = side * side * 3;  // rows of 192 bytes need no fill
    std::vector<unsigned char> out;

    // File header, then a 40-byte info header, BI_RGB, no colour table.
    out.push_back('B');
    out.push_back('M');
    put32(out, 14 + 40 + pixelBytes);
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, side);
    put32(out, side);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);

    // A bright core that falls off smoothly and is black from the inscribed
    // circle outward, so the square edges of the sprite never show.
    const double centre = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double t = std::hypot(x - centre, y - centre) / (side / 2.0);
            double v = t < 1.0 ? std::pow(1.0 - t, 2.2) : 0.0;
            unsigned char level = static_cast<unsigned char>(std::lround(v * 255.0));
            out.push_back(level);
            out.push_back(level);
            out.push_back(level);
        }
    }

    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
