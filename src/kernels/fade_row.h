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

void fadeRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w);

}  // namespace fadetype
