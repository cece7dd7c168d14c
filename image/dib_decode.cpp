// The BMP decoder: reads the headers, checks that everything they describe lies
// inside the file, then decodes the pixel bits into packed RGB rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dib_decode.h"

namespace {

// Keeps a hostile header from asking for more memory than a texture could use.
const uint64_t maxPixels = uint64_t(1) << 24;
const int64_t maxSide = 65535;

enum Compression { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

unsigned short colorCountFromBits(unsigned bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask;
    unsigned shift;
    uint32_t max;  // the largest value of the field; 0 for an empty mask

    explicit Channel(uint32_t m) : mask(m), shift(0), max(0)
    {
        if (!m)
            return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        max = m;  // a mask with gaps keeps its gaps; the scaling stays in range
    }

    unsigned char value(uint32_t pixel) const
    {
        if (!max)
            return 0;
        uint64_t v = (pixel & mask) >> shift;
        return static_cast<unsigned char>((v * 255 + max / 2) / max);
    }
};

// Everything the headers say about the pixels.
struct Layout {
    int64_t width = 0;
    int64_t height = 0;  // rows, always positive here
    bool topDown = false;
    unsigned bitCount = 0;
    uint32_t compression = BI_RGB;
    unsigned char palette[256][3] = {};  // red, green, blue; entries past the table stay black
    uint32_t masks[3] = {0, 0, 0};
    const unsigned char* bits = nullptr;
    size_t bitsSize = 0;
};

void putPixel(unsigned char* out, const Layout& l, int64_t x, int64_t row, const unsigned char* rgb)
{
    unsigned char* p = out + (row * l.width + x) * 3;
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
}

// Output row of stored row y: top-down files are reversed so that the first
// output row is still the bottom of the picture.
int64_t outputRow(const Layout& l, int64_t y) { return l.topDown ? l.height - 1 - y : y; }

bool decodeUncompressed(const Layout& l, unsigned char* out)
{
    const uint64_t rowBytes = ((uint64_t(l.width) * l.bitCount + 31) / 32) * 4;
    const uint64_t lastRowBytes = (uint64_t(l.width) * l.bitCount + 7) / 8;
    // The last row may lack its fill bytes; every pixel must be in the file.
    if (rowBytes * (l.height - 1) + lastRowBytes > l.bitsSize)
        return false;

    Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
    for (int64_t y = 0; y < l.height; ++y) {
        const unsigned char* row = l.bits + y * rowBytes;
        const int64_t r = outputRow(l, y);
        for (int64_t x = 0; x < l.width; ++x) {
            unsigned char rgb[3];
            switch (l.bitCount) {
            case 1: case 2: case 4: case 8: {
                uint64_t bit = uint64_t(x) * l.bitCount;
                unsigned shift = 8 - l.bitCount - static_cast<unsigned>(bit % 8);
                unsigned index = (row[bit / 8] >> shift) & ((1u << l.bitCount) - 1);
                std::memcpy(rgb, l.palette[index], 3);
                break;
            }
            case 24:
                rgb[0] = row[x * 3 + 2];
                rgb[1] = row[x * 3 + 1];
                rgb[2] = row[x * 3];
                break;
            case 16: {
                uint32_t pixel = u16(row + x * 2);
                rgb[0] = red.value(pixel);
                rgb[1] = green.value(pixel);
                rgb[2] = blue.value(pixel);
                break;
            }
            default: {  // 32
                uint32_t pixel = u32(row + x * 4);
                rgb[0] = red.value(pixel);
                rgb[1] = green.value(pixel);
                rgb[2] = blue.value(pixel);
                break;
            }
            }
            putPixel(out, l, x, r, rgb);
        }
    }
    return true;
}

// RLE8 and RLE4. Pixels that the runs skip stay black. Runs past the right edge
// are clipped. The data must end in an end-of-bitmap mark or fill every row.
bool decodeRunLength(const Layout& l, unsigned char* out)
{
    const bool four = l.compression == BI_RLE4;
    const unsigned char* p = l.bits;
    const unsigned char* end = l.bits + l.bitsSize;
    int64_t x = 0, y = 0;

    auto put = [&](unsigned index) {
        if (x < l.width && y < l.height)
            putPixel(out, l, x, outputRow(l, y), l.palette[index]);
        ++x;
    };

    while (y < l.height) {
        if (end - p < 2)
            return false;
        unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (end - p < 2)
                return false;
            x += p[0];
            y += p[1];
            p += 2;
        } else {  // absolute run of value pixels, padded to a 16-bit boundary
            size_t bytes = four ? (value + 1) / 2 : value;
            size_t padded = bytes + (bytes & 1);
            if (size_t(end - p) < bytes)
                return false;
            for (unsigned i = 0; i < value; ++i)
                put(four ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += padded <= size_t(end - p) ? padded : bytes;
        }
    }
    return true;
}

// Reads the headers into l; false with the reason in *why when the file is refused.
bool readLayout(const unsigned char* file, size_t size, Layout& l, DibFailure* why)
{
    auto fail = [why](DibFailure failure) {
        *why = failure;
        return false;
    };
    size_t header = 0;
    bool haveBitsPosition = false;
    uint64_t bitsPosition = 0;
    if (size >= 2 && file[0] == 'B' && file[1] == 'M') {
        if (size < 14)
            return fail(DibFailure::conversion);
        bitsPosition = u32(file + 10);
        haveBitsPosition = true;
        header = 14;
    }
    if (size - header < 4)
        return fail(DibFailure::conversion);

    const unsigned char* h = file + header;
    const uint32_t headerSize = u32(h);
    if (headerSize != 12 && headerSize != 40)
        return fail(DibFailure::unknownFormat);
    if (size - header < headerSize)
        return fail(DibFailure::conversion);

    const unsigned n = DibColorCount(h);
    size_t entrySize;
    size_t maskBytes = 0;
    if (headerSize == 12) {
        // Core sizes are unsigned: always bottom-up, never negative.
        l.width = u16(h + 4);
        l.height = u16(h + 6);
        l.bitCount = u16(h + 10);
        entrySize = 3;
    } else {
        l.width = static_cast<int32_t>(u32(h + 4));
        l.height = static_cast<int32_t>(u32(h + 8));
        l.bitCount = u16(h + 14);
        l.compression = u32(h + 16);
        entrySize = 4;
        if (l.compression == BI_BITFIELDS)
            maskBytes = 12;
        else if (l.compression == BI_ALPHABITFIELDS)
            maskBytes = 16;
    }

    // The colour masks, then the colour table, follow the header.
    const uint64_t masksAt = header + headerSize;
    const uint64_t tableAt = masksAt + maskBytes;
    const uint64_t tableEnd = tableAt + uint64_t(entrySize) * n;
    if (tableEnd > size)
        return fail(DibFailure::conversion);
    if (!haveBitsPosition)
        bitsPosition = tableEnd;
    if (bitsPosition > size)
        return fail(DibFailure::conversion);

    if (l.height < 0) {
        l.topDown = true;
        l.height = -l.height;
    }
    if (l.width <= 0 || l.height <= 0 || l.width > maxSide || l.height > maxSide ||
        uint64_t(l.width) * uint64_t(l.height) > maxPixels)
        return fail(DibFailure::conversion);

    switch (l.compression) {
    case BI_RGB: {
        bool paletted = l.bitCount == 1 || l.bitCount == 2 || l.bitCount == 4 || l.bitCount == 8;
        bool direct = l.bitCount == 24 || (headerSize == 40 && (l.bitCount == 16 || l.bitCount == 32));
        if (!paletted && !direct)
            return fail(DibFailure::conversion);
        if (l.bitCount == 16) {
            l.masks[0] = 0x7c00; l.masks[1] = 0x03e0; l.masks[2] = 0x001f;
        } else if (l.bitCount == 32) {
            l.masks[0] = 0xff0000; l.masks[1] = 0x00ff00; l.masks[2] = 0x0000ff;
        }
        break;
    }
    case BI_RLE8:
    case BI_RLE4:
        // Run-length bitmaps are bottom-up by definition.
        if (l.bitCount != (l.compression == BI_RLE8 ? 8u : 4u) || l.topDown)
            return fail(DibFailure::conversion);
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (l.bitCount != 16 && l.bitCount != 32)
            return fail(DibFailure::conversion);
        for (int i = 0; i < 3; ++i)
            l.masks[i] = u32(file + masksAt + 4 * i);
        break;
    default:
        return fail(DibFailure::conversion);
    }

    // Indices past the table, or past 256, keep the black they start with.
    const unsigned char* table = file + tableAt;
    for (unsigned i = 0; i < n && i < 256; ++i) {
        l.palette[i][0] = table[i * entrySize + 2];
        l.palette[i][1] = table[i * entrySize + 1];
        l.palette[i][2] = table[i * entrySize];
    }

    l.bits = file + bitsPosition;
    l.bitsSize = size - bitsPosition;
    return true;
}

}  // namespace

unsigned short DibColorCount(const unsigned char* header)
{
    if (u32(header) == 12)
        return colorCountFromBits(u16(header + 10));
    uint32_t used = u32(header + 32);
    if (used != 0)
        return static_cast<unsigned short>(used & 0xffff);
    return colorCountFromBits(u16(header + 14));
}

RgbImage* decodeDib(const unsigned char* bytes, size_t size, DibFailure* why)
{
    *why = DibFailure::none;
    Layout l;
    if (!bytes) {
        *why = DibFailure::conversion;
        return nullptr;
    }
    if (!readLayout(bytes, size, l, why))
        return nullptr;

    // Skipped run-length pixels must come out black.
    const size_t outSize = size_t(l.width) * size_t(l.height) * 3;
    unsigned char* data = static_cast<unsigned char*>(std::calloc(outSize, 1));
    if (!data) {
        *why = DibFailure::outOfMemory;
        return nullptr;
    }

    bool ok = (l.compression == BI_RLE8 || l.compression == BI_RLE4) ? decodeRunLength(l, data)
                                                                      : decodeUncompressed(l, data);
    if (!ok) {
        std::free(data);
        *why = DibFailure::conversion;
        return nullptr;
    }

    RgbImage* image = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
    if (!image) {
        std::free(data);
        *why = DibFailure::outOfMemory;
        return nullptr;
    }
    image->width = static_cast<int>(l.width);
    image->height = static_cast<int>(l.height);
    image->data = data;
    return image;
}
