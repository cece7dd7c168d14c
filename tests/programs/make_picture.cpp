// Writes the still pictures the end-to-end tests show the programs.
//   make_picture KIND FILE.png    KIND: top-right, top-left, red, grey-wide,
//                                 framed-wide, framed, sprite-v5
// grey-wide is 320x180 grey; framed-wide the same with its outer eighths
// (left and right) white, which the 4:3 crop takes away; framed is 4:3 with
// its outer eighths (top and bottom) white, which it keeps. sprite-v5
// writes a BMP with a 124-byte header instead, which the loader refuses.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png_file.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_picture top-right|top-left|red|grey-wide|framed-wide|framed|sprite-v5 FILE\n");
        return 2;
    }
    const std::string kind = argv[1];

    if (kind == "sprite-v5") {
        // "BM", a BITMAPV5HEADER-sized header (124 bytes) and one 24-bit pixel.
        std::vector<unsigned char> file(14 + 124 + 4, 0);
        file[0] = 'B';
        file[1] = 'M';
        file[2] = static_cast<unsigned char>(file.size());
        file[10] = 14 + 124;
        file[14] = 124;
        file[18] = 1;   // width
        file[22] = 1;   // height
        file[26] = 1;   // planes
        file[28] = 24;  // bits
        FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f))
            return 1;
        return 0;
    }

    if (kind == "grey-wide" || kind == "framed-wide" || kind == "framed") {
        const int width = 320, height = kind == "framed" ? 240 : 180;
        std::vector<unsigned char> rgb(width * height * 3, 80);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool edge = kind == "framed-wide" ? x < width / 8 || x >= width - width / 8
                                                        : kind == "framed" && (y < height / 8 || y >= height - height / 8);
                if (edge)
                    std::memset(&rgb[(y * width + x) * 3], 255, 3);
            }
        return writePng(argv[2], width, height, rgb) ? 0 : 1;
    }

    const int width = 320, height = 240;
    std::vector<unsigned char> rgb(width * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(y * width + x) * 3];
            bool top = y < height / 2, right = x >= width / 2;
            if ((kind == "top-right" && top && right) || (kind == "top-left" && top && !right))
                p[0] = p[1] = p[2] = 255;
            else if (kind == "red")
                p[0] = 255;
        }
    if (kind != "top-right" && kind != "top-left" && kind != "red") {
        std::fprintf(stderr, "make_picture: unknown kind %s\n", argv[1]);
        return 2;
    }
    return writePng(argv[2], width, height, rgb) ? 0 : 1;
}
