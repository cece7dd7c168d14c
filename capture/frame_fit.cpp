/*
 * Copies the centre 4:3 part of a 3-byte-per-pixel frame into a packed, bottom-row-first buffer of
 * width × height, taking the nearest source pixel for each output pixel, whatever the source's
 * size or row order.
 */
#include "frame_fit.h"

#include "camera_mode.h"

void fitFrame(const unsigned char* source, const FrameLayout& layout, unsigned char* out, int width, int height)
{
    // The centre 4:3 part; rows are counted from the bottom here.
    const Crop crop = centreCropTo4by3(layout.width, layout.height);
    const int cropWidth = layout.width - crop.left - crop.right;
    const int cropHeight = layout.height - crop.top - crop.bottom;
    const int left = crop.left, bottom = crop.bottom;
    for (int r = 0; r < height; ++r) {
        // Output row r samples crop row r × cropHeight / height, computed in 64 bits; a 480-row
        // crop scaled to 120 rows takes every fourth row.
        const int fromBottom = bottom + static_cast<int>(static_cast<long long>(r) * cropHeight / height);
        // A top-down frame stores the bottom row last, so the row counted from the bottom is
        // flipped into memory order.
        const int memoryRow = layout.topDown ? layout.height - 1 - fromBottom : fromBottom;
        const unsigned char* in = source + static_cast<long long>(memoryRow) * layout.stride;
        for (int c = 0; c < width; ++c) {
            const unsigned char* p = in + (left + static_cast<long long>(c) * cropWidth / width) * 3;
            unsigned char* q = out + (static_cast<long long>(r) * width + c) * 3;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
}
