/*
 * Blends a row sixteen samples at a time: bytes are widened to 16-bit lanes, weighted, divided by
 * a multiply and shift, then packed back to bytes. Whatever does not fill a vector goes to the
 * scalar row.
 */
#include <emmintrin.h>

#include "kernels/div255.h"
#include "kernels/fade_row.h"

namespace fadetype {
namespace {

// f * wf / 255 + t * wt / 255 for eight samples in 16-bit lanes; at most 510.
__m128i fadeLanes(__m128i f, __m128i t, __m128i wf, __m128i wt, __m128i magic) {
    // The low half kept by mullo is the whole product, since 255 * 255 = 65025 still fits 16
    // unsigned bits; a weight above 255 would break this.
    const __m128i qf = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(f, wf), magic), kDiv255Shift);
    const __m128i qt = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(t, wt), magic), kDiv255Shift);
    return _mm_add_epi16(qf, qt);
}

}  // namespace

void fadeRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w) {
    const __m128i wf = _mm_set1_epi16(static_cast<int16_t>(w.from));
    const __m128i wt = _mm_set1_epi16(static_cast<int16_t>(w.to));
    // As int16_t the multiplier is negative, but mulhi_epu16 reads the same bits as unsigned.
    const __m128i magic = _mm_set1_epi16(static_cast<int16_t>(kDiv255Multiplier));
    const __m128i zero = _mm_setzero_si128();
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + j));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + j));
        const __m128i lo = fadeLanes(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(t, zero), wf, wt, magic);
        const __m128i hi = fadeLanes(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(t, zero), wf, wt, magic);
        // The unsigned saturation of the pack is the limit at 255.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + j), _mm_packus_epi16(lo, hi));
    }
    // At most 15 samples remain; a count of 40 leaves 8.
    fadeRowScalar(dst + j, from + j, to + j, count - j, w);
}

}  // namespace fadetype
