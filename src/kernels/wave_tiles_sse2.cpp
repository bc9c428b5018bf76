// The tiles of the "Wave" disc with SSE2: weights two doubles at a time,
// blends sixteen samples at a time.
#include "kernels/wave_tiles.h"

namespace fadetype {
namespace {

__m128d sine(__m128d x) {
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kInvPi)), _mm_set1_pd(kRoundingShift));
    const __m128d n = _mm_sub_pd(shifted, _mm_set1_pd(kRoundingShift));
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(kPiHead)));
    r = _mm_sub_pd(r, _mm_mul_pd(n, _mm_set1_pd(kPiMiddle)));
    r = _mm_sub_pd(r, _mm_mul_pd(n, _mm_set1_pd(kPiTail)));
    const __m128d z = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(kSineTerms[0]);
    for (int i = 1; i < 8; ++i) p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(kSineTerms[i]));
    const __m128d s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), p));
    // An odd n flips the sign: bit 0 of the shifted value moved to the sign.
    return _mm_xor_pd(s, _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(shifted), 63)));
}

// ((1 - sin(phase - wavenumber * distance)) * gain) * distance + 0.5 for
// the squared distances dy^2 + dx^2, dx in the two lanes.
__m128d values(const WaveJob &job, __m128d dx, __m128d dy2) {
    const __m128d distance = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2));
    const __m128d argument = _mm_sub_pd(_mm_set1_pd(job.phase), _mm_mul_pd(_mm_set1_pd(job.wavenumber), distance));
    const __m128d ring = _mm_sub_pd(_mm_set1_pd(1.0), sine(argument));
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(ring, _mm_set1_pd(job.gain)), distance), _mm_set1_pd(0.5));
}

// Truncation of the value limited to 0..255, in the low two int32 lanes.
__m128i clampedTruncation(__m128d value) {
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(value, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

struct Sse2 {
    static void weights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
        if (job.zeroWeights) {
            for (int32_t i = 0; i < count; ++i) out[i] = 0;
            return;
        }
        const __m128d dy2 = _mm_set1_pd(static_cast<double>(dy) * dy);
        const __m128d margin = _mm_set1_pd(kWeightMargin);
        __m128d across = _mm_set_pd(dx + 1.0, dx);
        const __m128d two = _mm_set1_pd(2.0);
        for (int32_t i = 0; i < count; i += 4) {
            const __m128d a = values(job, across, dy2);
            across = _mm_add_pd(across, two);
            const __m128d b = values(job, across, dy2);
            across = _mm_add_pd(across, two);
            const __m128i low = _mm_unpacklo_epi64(clampedTruncation(_mm_sub_pd(a, margin)),
                                                   clampedTruncation(_mm_sub_pd(b, margin)));
            const __m128i high = _mm_unpacklo_epi64(clampedTruncation(_mm_add_pd(a, margin)),
                                                    clampedTruncation(_mm_add_pd(b, margin)));
            storeWeights(low, high, job, dy, dx + i, lesser(4, count - i), out + i);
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

void waveTilesSse2(const WaveJob &job) { walkRows<Sse2>(job); }

}  // namespace fadetype
