// Conversions between 8-bit RGB and Y'CbCr with the BT.601 matrix in
// studio range (Y' 16..235, Cb and Cr 16..240), the usual reading of an
// untagged 4:2:0 stream.  Integer arithmetic with 8 fractional bits.
#pragma once

#include <algorithm>
#include <cstdint>

namespace transhost {

struct Rgb {
    uint8_t r, g, b;
};

struct Yuv {
    uint8_t y, u, v;
};

inline uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

inline Yuv yuvFromRgb(Rgb c) {
    return {clampByte(16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8)),
            clampByte(128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8)),
            clampByte(128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8))};
}

inline Rgb rgbFromYuv(int y, int u, int v) {
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    return {clampByte((c + 409 * e + 128) >> 8), clampByte((c - 100 * d - 208 * e + 128) >> 8),
            clampByte((c + 516 * d + 128) >> 8)};
}

}  // namespace transhost
