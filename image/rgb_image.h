#pragma once

// A decoded picture: width x height pixels of red, green, blue bytes, rows packed
// with no gap, the first row the bottom row of the picture. The record and data
// are separate malloc blocks owned by the caller, freed data first.
struct RgbImage {
    int width;
    int height;
    unsigned char* data;
};
