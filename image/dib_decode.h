#pragma once

#include <cstddef>

#include "rgb_image.h"

// Why the decoder gives no image. It says nothing itself: the loader
// (dib_loader.h) words and reports the reason once.
enum class DibFailure {
    none,
    unknownFormat,  // a header that is neither the core (12) nor the info (40) header
    conversion,     // anything the decoder cannot turn into a picture
    outOfMemory,
};

// Decodes a BMP already in memory (with or without its "BM" file header) into
// a new image, or returns null with *why. Never reads outside bytes[0, size).
RgbImage* decodeDib(const unsigned char* bytes, size_t size, DibFailure* why);

// The number of colour-table entries of a core (12-byte) or info (40-byte) header.
// header must hold the whole header.
unsigned short DibColorCount(const unsigned char* header);
