// The seam row of "Drop_bounce": dst = from * 127 / 255 + to * 128 / 255,
// each quotient truncated on its own; the sum is at most 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/fade_row.h"

namespace fadetype {

// The seam's weights: together 255, the extra level on the to-frame's side.
inline constexpr FadeWeights kSeamWeights{127, 128};

using SeamRowFn = void (*)(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count);

// The definition; a faster level must match it byte for byte.
void seamRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count);
// The same row through the SSE2 and AVX2 cross-dissolve rows.
void seamRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count);
void seamRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count);

}  // namespace fadetype
