#include "kernels/x86/div255.h"
#include "kernels/x86/sse2_helpers.h"
#include "kernels/x86/sse2_kernels.h"

namespace fadetype {
namespace {

struct Term {
    __m128i low, keep;
    explicit Term(int32_t weight) {
        const TermMultiplier m = termMultiplier(weight);
        low = _mm_set1_epi16(static_cast<int16_t>(m.low));
        keep = _mm_set1_epi16(static_cast<int16_t>(m.keep));
    }
    // (x * weight) / 255 for eight samples in 16-bit lanes; the mask
    // matters only where some weight is 255.
    template <bool AnyFull>
    __m128i of(__m128i x) const {
        const __m128i q = _mm_mulhi_epu16(x, low);
        return AnyFull ? _mm_add_epi16(q, _mm_and_si128(x, keep)) : q;
    }
};

// The vector part of a row; returns the count of samples done.
template <bool AnyFull>
std::size_t fadeVectors(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                        const Term &fromTerm, const Term &toTerm) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i f = load128(from + j), t = load128(to + j);
        const __m128i lo = _mm_add_epi16(fromTerm.of<AnyFull>(_mm_unpacklo_epi8(f, zero)),
                                         toTerm.of<AnyFull>(_mm_unpacklo_epi8(t, zero)));
        const __m128i hi = _mm_add_epi16(fromTerm.of<AnyFull>(_mm_unpackhi_epi8(f, zero)),
                                         toTerm.of<AnyFull>(_mm_unpackhi_epi8(t, zero)));
        // Sums are at most 510; the unsigned saturation of the pack is the limit at 255.
        store128(dst + j, _mm_packus_epi16(lo, hi));
    }
    return j;
}

}  // namespace

void fadeRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w) {
    const Term fromTerm(w.from), toTerm(w.to);
    const bool anyFull = w.from == 255 || w.to == 255;
    const std::size_t j = anyFull ? fadeVectors<true>(dst, from, to, count, fromTerm, toTerm)
                                  : fadeVectors<false>(dst, from, to, count, fromTerm, toTerm);
    fadeRowScalar(dst + j, from + j, to + j, count - j, w);
}

}  // namespace fadetype
