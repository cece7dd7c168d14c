#pragma once

// The colour of one pixel or one cell, each channel 0..255; in the per-cell
// sums the same record holds up to 16 * 255.
struct CellColor {
    int red;
    int green;
    int blue;
};
