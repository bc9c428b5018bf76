/*
 * Walks a string one UTF-8 sequence at a time and copies it or writes an escape in its place.
 * decodeUtf8 judges the bytes, and printableText decides by its result and the code point.
 */
#include "hostkit/printable_text.h"

#include <cstdio>

namespace hostkit {
namespace {

// The length of the UTF-8 sequence at `i` and its code point; 0 when the
// bytes there are no well-formed sequence.
std::size_t decodeUtf8(const std::string &text, std::size_t i, char32_t &c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    // Masks off the length bits of the lead byte; for three bytes 0x7F >> 3 leaves its low four
    // bits.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The least code point that needs each length, indexed by length. It refuses overlong forms:
    // C0 AF would decode to 0x2F, below 0x80.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
    return length;
}

bool reordersLine(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F; }

}  // namespace

std::string printableText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    char escape[12];
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += escape;
            // Moves on by a single byte, so that a valid sequence right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        if ((c >= 0x80 && c < 0xA0) || reordersLine(c)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

}  // namespace hostkit
