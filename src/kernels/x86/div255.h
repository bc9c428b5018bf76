// Exact truncating division by 255 of a product of two 8-bit values, as
// one high-half multiply in 16-bit lanes.
//
// For 0 <= x, w <= 255: (x * w) / 255 == (x * (257 * w + 1)) >> 16.  The
// error of 257 * w + 1 against 65536 * w / 255 stays below the gap between
// x * w / 255 and the next integer, so no quotient moves.  The multiplier
// fits 16 bits except at w = 255 (it is 2^16 there): its low half is then 0
// and the term, x itself, is added back through a mask.
#pragma once

#include <cstdint>

namespace fadetype {

struct TermMultiplier {
    uint16_t low;   // low 16 bits of 257 * w + 1: the mulhi_epu16 factor
    uint16_t keep;  // 0xFFFF when w is 255 (the term is x), else 0
};

// Internal linkage: every kernel file, the AVX2 ones included, has its own
// copy, so the linker never shares one built with other flags.
static constexpr TermMultiplier termMultiplier(int32_t weight) {
    const uint32_t m = 257u * static_cast<uint32_t>(weight) + 1u;
    return {static_cast<uint16_t>(m & 0xFFFFu), static_cast<uint16_t>(m > 0xFFFFu ? 0xFFFFu : 0u)};
}

}  // namespace fadetype
