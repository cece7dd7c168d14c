#pragma once

// The colour of one pixel or one cell, each channel 0..255; in the per-cell
// sums the same record holds up to 16 * 255.
struct CellColor {
    int red;
    int green;
    int blue;
};

// 1/256: a channel or luminance level 0..255 as a fraction of 256, the scale
// of both the depth a cell raises its particle to and its colour in GL.
constexpr double perLevel = 0.00390625;
