/*
 * Blends one row sample by sample in 32-bit integers.
 */
#include "kernels/fade_row.h"

namespace fadetype {

void fadeRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w) {
    for (std::size_t j = 0; j < count; ++j) {
        const int32_t sum = (from[j] * w.from) / 255 + (to[j] * w.to) / 255;
        // Weights need not total 255: samples 200 and 100, both at weight 255, sum to 300.
        dst[j] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

}  // namespace fadetype
