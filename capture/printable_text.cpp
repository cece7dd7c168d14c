#include "printable_text.h"

namespace {

// The code point of the UTF-8 sequence at p (at most left bytes), and its
// length in *length; -1 when the bytes there are not UTF-8 (a stray or
// missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
long decodeOne(const unsigned char* p, size_t left, size_t* length)
{
    const unsigned char lead = p[0];
    size_t n;
    long c;
    if (lead < 0x80) {
        *length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return -1;
    }
    if (left < n)
        return -1;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        c = c << 6 | (p[i] & 0x3F);
    }
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    *length = n;
    return c;
}

bool isControl(long c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printableText(const std::string& text, size_t limit)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    for (size_t characters = 0; left > 0; ++characters) {
        if (characters == limit) {
            out += "...";
            break;
        }
        size_t length = 1;
        const long c = decodeOne(p, left, &length);
        if (c < 0)
            out += '?';  // one byte at a time
        else if (c == '\t')
            out += ' ';
        else if (isControl(c))
            out += '?';
        else
            out.append(reinterpret_cast<const char*>(p), length);
        p += length;
        left -= length;
    }
    return out;
}
