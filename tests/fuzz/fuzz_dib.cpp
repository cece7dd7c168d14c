// libFuzzer target for the BMP decoder: any bytes must be accepted or refused
// without reading outside them. Built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/dib_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DibFailure why;
    RgbImage* image = decodeDib(data, size, &why);
    if (image) {
        // Touch the last byte so a short pixel block cannot go unnoticed.
        volatile unsigned char last = image->data[size_t(image->width) * image->height * 3 - 1];
        (void)last;
        std::free(image->data);
        std::free(image);
    }
    return 0;
}
