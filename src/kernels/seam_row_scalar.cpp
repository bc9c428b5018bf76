#include "kernels/seam_row.h"

namespace fadetype {

// The cross-dissolve row with fixed weights is exactly the seam blend (its
// limit to 255 never applies, since 127 + 128 = 255).
void seamRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count) {
    fadeRowScalar(dst, from, to, count, kSeamWeights);
}

}  // namespace fadetype
