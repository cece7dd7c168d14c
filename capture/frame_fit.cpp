#include "frame_fit.h"

void fitFrame(const unsigned char* source, const FrameLayout& layout, unsigned char* out, int width, int height)
{
    int cropWidth = layout.width, cropHeight = layout.height;
    if (static_cast<long long>(cropWidth) * 3 > static_cast<long long>(cropHeight) * 4)
        cropWidth = static_cast<int>(static_cast<long long>(cropHeight) * 4 / 3);
    else
        cropHeight = static_cast<int>(static_cast<long long>(cropWidth) * 3 / 4);
    const int left = (layout.width - cropWidth) / 2, bottom = (layout.height - cropHeight) / 2;
    for (int r = 0; r < height; ++r) {
        const int fromBottom = bottom + static_cast<int>(static_cast<long long>(r) * cropHeight / height);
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
