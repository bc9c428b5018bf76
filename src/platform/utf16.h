// Code points in and out of UTF-16 text, for the platforms whose own wide
// characters are not UTF-16 units.
#pragma once

namespace fadetype {

// Reads one code point of a terminated UTF-16 text and steps past it.  A
// surrogate without its partner comes out as itself.
inline char32_t readCodePoint(const char16_t *&text) {
    const char32_t first = *text++;
    if (first >= 0xD800 && first < 0xDC00 && *text >= 0xDC00 && *text < 0xE000) {
        const char32_t second = *text++;
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    return first;
}

// The number of UTF-16 units that `c` takes: 1 or 2.
inline int unitsOf(char32_t c) { return c >= 0x10000 && c < 0x110000 ? 2 : 1; }

// Writes `c` as unitsOf(c) UTF-16 units; values outside Unicode are cut to
// 16 bits.
inline void writeCodePoint(char32_t c, char16_t *out) {
    if (unitsOf(c) == 2) {
        out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out[0] = static_cast<char16_t>(c);
    }
}

}  // namespace fadetype
