// The row walk of the "Wave" disc with SSE2: weights four floats or two
// doubles at a time, blends sixteen samples at a time.
#include "kernels/x86/sse2_kernels.h"
#include "kernels/x86/wave_walk_impl.h"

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

// The values of two lanes truncated (they lie in 0..2049 by the job's
// limits) into the low two int32 lanes, and the lanes within the margin of
// a truncation step as bits.
[[gnu::always_inline]] inline __m128i truncated(__m128d value, int &near) {
    const __m128i whole = _mm_cvttpd_epi32(value);
    const __m128d fraction = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
    near = _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(fraction, _mm_set1_pd(kWeightMargin)),
                                     _mm_cmpgt_pd(fraction, _mm_set1_pd(1.0 - kWeightMargin))));
    return whole;
}

// The values of four lanes in single precision (see wave_row_job.cpp for
// their error bound).
[[gnu::always_inline]] inline __m128 singleValues(const WaveJob &job, __m128 dx, __m128 dy2) {
    const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2));
    const __m128 turns =
        _mm_sub_ps(_mm_set1_ps(job.phaseFraction), _mm_mul_ps(_mm_set1_ps(job.wavenumberOverPi), distance));
    const __m128 shift = _mm_set1_ps(0x1.8p23f);  // adding it rounds to an integer, parity in bit 0
    const __m128 shifted = _mm_add_ps(turns, shift);
    const __m128 f = _mm_sub_ps(turns, _mm_sub_ps(shifted, shift));
    const __m128 z = _mm_mul_ps(f, f);
    __m128 p = _mm_set1_ps(kSinePiTerms[0]);
    for (int i = 1; i < 6; ++i) p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(kSinePiTerms[i]));
    // The sign flips for an odd m, and again for an odd count of the phase's turns.
    const __m128i flip = _mm_xor_si128(_mm_slli_epi32(_mm_castps_si128(shifted), 31),
                                       _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(job.phaseParity) << 31)));
    const __m128 sine = _mm_xor_ps(_mm_mul_ps(f, p), _mm_castsi128_ps(flip));
    const __m128 ring = _mm_sub_ps(_mm_set1_ps(1.0f), sine);
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(ring, _mm_set1_ps(job.singleGain)), distance), _mm_set1_ps(0.5f));
}

// Four weights from single-precision lanes into out[0..n), n <= 4.  Values
// lie in 0..200 here: the truncation is exact, the packs limit it to 255.
[[gnu::always_inline]] inline void storeSingle(__m128 value, const WaveJob &job, int32_t dy, int32_t dx, int32_t n,
                                               uint8_t *out) {
    const __m128i whole = _mm_cvttps_epi32(value);
    const __m128 fraction = _mm_sub_ps(value, _mm_cvtepi32_ps(whole));
    const int near = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(fraction, _mm_set1_ps(job.singleMargin)),
                                               _mm_cmpgt_ps(fraction, _mm_set1_ps(1.0f - job.singleMargin))));
    storeWeights(whole, near, job, dy, dx, n, out);
}

// Eight weights a round, as two independent chains.
void singleLaneWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
    const __m128 dy2 = _mm_set1_ps(static_cast<float>(dy) * static_cast<float>(dy));
    const __m128 four = _mm_set1_ps(4.0f), eight = _mm_set1_ps(8.0f);
    __m128 across = _mm_add_ps(_mm_set1_ps(static_cast<float>(dx)), _mm_setr_ps(0, 1, 2, 3));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 a = singleValues(job, across, dy2);
        const __m128 b = singleValues(job, _mm_add_ps(across, four), dy2);
        across = _mm_add_ps(across, eight);
        storeSingle(a, job, dy, dx + i, 4, out + i);
        storeSingle(b, job, dy, dx + i + 4, 4, out + i + 4);
    }
    for (; i < count; i += 4) {
        storeSingle(singleValues(job, across, dy2), job, dy, dx + i, lesser(4, count - i), out + i);
        across = _mm_add_ps(across, four);
    }
}

struct Sse2 {
    static void singleWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
        singleLaneWeights(job, dy, dx, count, out);
    }

    static void doubleWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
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

    static void blendForwardRows(const SegmentRows *rows, int count, int32_t at, const uint8_t *w, int32_t n) {
        for (int k = 0; k < count; ++k) blendForward(rows[k].dst + at, rows[k].from + at, rows[k].to + at, w, n);
    }

    static void blendBackwardRows(const SegmentRows *rows, int count, int32_t at, const uint8_t *last, int32_t n) {
        for (int k = 0; k < count; ++k) blendBackward(rows[k].dst + at, rows[k].from + at, rows[k].to + at, last, n);
    }
};

}  // namespace

WaveLanes waveRowsSse2(const WaveJob &job) { return walkRows<Sse2>(job); }

void waveForwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Sse2::blendForward(dst, from, to, weights, count);
}

void waveBackwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Sse2::blendBackward(dst, from, to, weights, count);
}

}  // namespace fadetype
