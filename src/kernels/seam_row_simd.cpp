#include "kernels/seam_row.h"

namespace fadetype {

// The seam is the cross-dissolve row at fixed weights, so each level's
// cross-dissolve row serves it.  These calls hold no AVX2 code of their
// own: the AVX2 row is reached only where the dispatch has found AVX2.
void seamRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count) {
    fadeRowSse2(dst, from, to, count, kSeamWeights);
}

void seamRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count) {
    fadeRowAvx2(dst, from, to, count, kSeamWeights);
}

}  // namespace fadetype
