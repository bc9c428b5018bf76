// The rows of the random line dissolves.  A line shows one of the two
// frames whole, so its weight is a byte that is 0 (the to-frame) or 255
// (the from-frame); the blend (f * w) / 255 + (t * (255 - w)) / 255 of
// such a weight is the bitwise choice (f & w) | (t & ~w).  That bitwise
// form is the contract of every kernel here, for any weight byte, and a
// faster variant must produce the same bytes.  `dst` may be the same row
// as `from` or `to`, but must not overlap them otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fadetype {

using LineRowFn = void (*)(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                           uint8_t weight);
using MaskedRowFn = void (*)(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                             const uint8_t *mask);

// A row under one weight: dst[j] = (from[j] & weight) | (to[j] & ~weight).
void lineRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight);

// A luma row under a column mask: sample j takes the weight mask[j].
void maskedLumaRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask);

// A chroma row under the same mask: chroma sample c covers luma column 2c
// and takes the weight mask[2c].  `mask` must reach index 2 * count - 2.
void maskedChromaRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                           const uint8_t *mask);

}  // namespace fadetype
