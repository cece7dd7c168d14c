#pragma once

// Writes an RGB picture (rows from the top) as a PNG file; false on failure.
#include <png.h>

#include <string>
#include <vector>

inline bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
