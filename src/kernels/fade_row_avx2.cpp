// Built with -mavx2: this file must hold nothing that another file could
// share (no inline functions from headers), so that no AVX2 code leaks
// into the paths of processors without it.
#include <immintrin.h>

#include "kernels/div255.h"
#include "kernels/fade_row.h"

namespace fadetype {
namespace {

// f * wf / 255 + t * wt / 255 for sixteen samples in 16-bit lanes; at most 510.
__m256i fadeLanes(__m256i f, __m256i t, __m256i wf, __m256i wt, __m256i magic) {
    const __m256i qf = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(f, wf), magic), kDiv255Shift);
    const __m256i qt = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(t, wt), magic), kDiv255Shift);
    return _mm256_add_epi16(qf, qt);
}

}  // namespace

void fadeRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w) {
    const __m256i wf = _mm256_set1_epi16(static_cast<int16_t>(w.from));
    const __m256i wt = _mm256_set1_epi16(static_cast<int16_t>(w.to));
    const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(kDiv255Multiplier));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + j));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to + j));
        // Unpacking and packing both work within 128-bit halves, so the
        // samples come back in their own order.
        const __m256i lo =
            fadeLanes(_mm256_unpacklo_epi8(f, zero), _mm256_unpacklo_epi8(t, zero), wf, wt, magic);
        const __m256i hi =
            fadeLanes(_mm256_unpackhi_epi8(f, zero), _mm256_unpackhi_epi8(t, zero), wf, wt, magic);
        // The unsigned saturation of the pack is the limit at 255.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + j), _mm256_packus_epi16(lo, hi));
    }
    fadeRowSse2(dst + j, from + j, to + j, count - j, w);
}

}  // namespace fadetype
