// Built for AVX2: this file must hold nothing that another file could
// share (nothing inline from headers but internal code), so that no AVX2
// code leaks into the paths of processors without it.
#include "kernels/x86/avx2_helpers.h"
#include "kernels/x86/avx2_kernels.h"
#include "kernels/x86/div255.h"
#include "kernels/x86/sse2_kernels.h"

namespace fadetype {
namespace {

struct Term {
    __m256i low, keep;
    explicit Term(int32_t weight) {
        const TermMultiplier m = termMultiplier(weight);
        low = _mm256_set1_epi16(static_cast<int16_t>(m.low));
        keep = _mm256_set1_epi16(static_cast<int16_t>(m.keep));
    }
    // (x * weight) / 255 for sixteen samples in 16-bit lanes; the mask
    // matters only where some weight is 255.
    template <bool AnyFull>
    __m256i of(__m256i x) const {
        const __m256i q = _mm256_mulhi_epu16(x, low);
        return AnyFull ? _mm256_add_epi16(q, _mm256_and_si256(x, keep)) : q;
    }
};

// The vector part of a row; returns the count of samples done.
template <bool AnyFull>
std::size_t fadeVectors(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                        const Term &fromTerm, const Term &toTerm) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) {
        const __m256i f = load256(from + j), t = load256(to + j);
        // Unpacking and packing both work within 128-bit halves, so the
        // samples come back in their own order.
        const __m256i lo = _mm256_add_epi16(fromTerm.of<AnyFull>(_mm256_unpacklo_epi8(f, zero)),
                                         toTerm.of<AnyFull>(_mm256_unpacklo_epi8(t, zero)));
        const __m256i hi = _mm256_add_epi16(fromTerm.of<AnyFull>(_mm256_unpackhi_epi8(f, zero)),
                                         toTerm.of<AnyFull>(_mm256_unpackhi_epi8(t, zero)));
        // Sums are at most 510; the unsigned saturation of the pack is the limit at 255.
        store256(dst + j, _mm256_packus_epi16(lo, hi));
    }
    return j;
}

}  // namespace

void fadeRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w) {
    const Term fromTerm(w.from), toTerm(w.to);
    const bool anyFull = w.from == 255 || w.to == 255;
    const std::size_t j = anyFull ? fadeVectors<true>(dst, from, to, count, fromTerm, toTerm)
                                  : fadeVectors<false>(dst, from, to, count, fromTerm, toTerm);
    fadeRowSse2(dst + j, from + j, to + j, count - j, w);
}

}  // namespace fadetype
