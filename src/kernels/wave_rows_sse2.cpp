// The row walk of the "Wave" disc with SSE2: weights two doubles at a time,
// blends sixteen samples at a time.
#include "kernels/wave_rows.h"

namespace fadetype {
namespace {

[[gnu::always_inline]] inline __m128d sine(__m128d x) {
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kInvPi)), _mm_set1_pd(kRoundingShift));
    const __m128d n = _mm_sub_pd(shifted, _mm_set1_pd(kRoundingShift));
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(kPiHead)));
    r = _mm_sub_pd(r, _mm_mul_pd(n, _mm_set1_pd(kPiMiddle)));
    const __m128d z = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(kSineTerms[0]);
    for (int i = 1; i < 5; ++i) p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(kSineTerms[i]));
    const __m128d s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), p));
    // An odd n flips the sign: bit 0 of the shifted value moved to the sign.
    return _mm_xor_pd(s, _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(shifted), 63)));
}

// ((1 - sin(phase - wavenumber * distance)) * gain) * distance + 0.5 for
// the squared distances dy^2 + dx^2, dx in the two lanes.
[[gnu::always_inline]] inline __m128d values(const WaveJob &job, __m128d dx, __m128d dy2) {
    const __m128d distance = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2));
    const __m128d argument = _mm_sub_pd(_mm_set1_pd(job.phase), _mm_mul_pd(_mm_set1_pd(job.wavenumber), distance));
    const __m128d ring = _mm_sub_pd(_mm_set1_pd(1.0), sine(argument));
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(ring, _mm_set1_pd(job.gain)), distance), _mm_set1_pd(0.5));
}

// The values of two lanes truncated (they lie in 0..2049 by the dispatch's
// limits) into the low two int32 lanes, and the lanes within the margin of
// a truncation step as bits.
[[gnu::always_inline]] inline __m128i truncated(__m128d value, int &near) {
    const __m128i whole = _mm_cvttpd_epi32(value);
    const __m128d fraction = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
    near = _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(fraction, _mm_set1_pd(kWeightMargin)),
                                     _mm_cmpgt_pd(fraction, _mm_set1_pd(1.0 - kWeightMargin))));
    return whole;
}

struct Sse2 {
    static void weights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
        if (job.zeroWeights) {
            for (int32_t i = 0; i < count; ++i) out[i] = 0;
            return;
        }
        const __m128d dy2 = _mm_set1_pd(static_cast<double>(dy) * dy);
        __m128d across = _mm_set_pd(dx + 1.0, dx);
        const __m128d two = _mm_set1_pd(2.0);
        for (int32_t i = 0; i < count; i += 4) {
            int nearA = 0, nearB = 0;
            const __m128i a = truncated(values(job, across, dy2), nearA);
            across = _mm_add_pd(across, two);
            const __m128i b = truncated(values(job, across, dy2), nearB);
            across = _mm_add_pd(across, two);
            storeWeights(_mm_unpacklo_epi64(a, b), nearA | nearB << 2, job, dy, dx + i, lesser(4, count - i), out + i);
        }
    }

    static void blendForward(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *w, int32_t n) {
        blendForwardFrom(0, dst, from, to, w, n);
    }

    static void blendBackward(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *last, int32_t n) {
        blendBackwardFrom(0, dst, from, to, last, n);
    }
};

}  // namespace

void waveRowsSse2(const WaveJob &job) { walkRows<Sse2>(job); }

void waveForwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Sse2::blendForward(dst, from, to, weights, count);
}

void waveBackwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Sse2::blendBackward(dst, from, to, weights, count);
}

}  // namespace fadetype
