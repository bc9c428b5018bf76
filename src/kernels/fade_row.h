// The cross-dissolve of one row: dst = min(f * wf / 255 + t * wt / 255, 255),
// each quotient truncated on its own.  Weights are in 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fadetype {

struct FadeWeights {
    int32_t from;
    int32_t to;
};

using FadeRowFn = void (*)(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                           FadeWeights w);

// The definition; the other levels must match it byte for byte.
void fadeRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w);

}  // namespace fadetype
