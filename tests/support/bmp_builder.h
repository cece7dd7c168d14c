#pragma once

// Builds small BMP files byte by byte for the loader tests.
#include <cstdint>
#include <string>
#include <vector>

struct Bytes {
    std::vector<unsigned char> data;

    Bytes& u8(unsigned v) { data.push_back(static_cast<unsigned char>(v)); return *this; }
    Bytes& u16(unsigned v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& raw(const std::vector<unsigned char>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    size_t size() const { return data.size(); }
};

// A 40-byte info header.
inline Bytes infoHeader(int32_t width, int32_t height, unsigned bitCount, uint32_t compression = 0,
                        uint32_t colorsUsed = 0)
{
    Bytes b;
    b.u32(40).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1)
        .u16(bitCount).u32(compression).u32(0).u32(2835).u32(2835).u32(colorsUsed).u32(0);
    return b;
}

// A 12-byte core header.
inline Bytes coreHeader(unsigned width, unsigned height, unsigned bitCount)
{
    Bytes b;
    b.u32(12).u16(width).u16(height).u16(1).u16(bitCount);
    return b;
}

// A "BM" file: file header, then dib (header and colour table), then bits.
inline std::vector<unsigned char> withFileHeader(const Bytes& dib, const std::vector<unsigned char>& bits)
{
    Bytes file;
    file.u8('B').u8('M').u32(static_cast<uint32_t>(14 + dib.size() + bits.size())).u32(0)
        .u32(static_cast<uint32_t>(14 + dib.size()));
    file.raw(dib.data).raw(bits);
    return file.data;
}

// A packed DIB: header, colour table and bits with no file header.
inline std::vector<unsigned char> packed(const Bytes& dib, const std::vector<unsigned char>& bits)
{
    Bytes file = dib;
    file.raw(bits);
    return file.data;
}
