// The row walk of the "Wave" disc with AVX2: weights eight floats or four
// doubles at a time, blends thirty-two samples at a time.  Built for AVX2
// and reached only where the dispatch has found it; it uses nothing inline
// from headers but internal code (the walk's and the helpers').
#include "kernels/x86/avx2_helpers.h"
#include "kernels/x86/avx2_kernels.h"
#include "kernels/x86/wave_walk_impl.h"

namespace fadetype {
namespace {

[[gnu::always_inline]] inline __m256d sine(__m256d x) {
    const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(kInvPi)), _mm256_set1_pd(kRoundingShift));
    const __m256d n = _mm256_sub_pd(shifted, _mm256_set1_pd(kRoundingShift));
    __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(n, _mm256_set1_pd(kPiHead)));
    r = _mm256_sub_pd(r, _mm256_mul_pd(n, _mm256_set1_pd(kPiMiddle)));
    const __m256d z = _mm256_mul_pd(r, r);
    __m256d p = _mm256_set1_pd(kSineTerms[0]);
    p = _mm256_add_pd(_mm256_mul_pd(p, z), _mm256_set1_pd(kSineTerms[1]));
    p = _mm256_add_pd(_mm256_mul_pd(p, z), _mm256_set1_pd(kSineTerms[2]));
    p = _mm256_add_pd(_mm256_mul_pd(p, z), _mm256_set1_pd(kSineTerms[3]));
    p = _mm256_add_pd(_mm256_mul_pd(p, z), _mm256_set1_pd(kSineTerms[4]));
    const __m256d s = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), p));
    // An odd n flips the sign: bit 0 of the shifted value moved to the sign.
    return _mm256_xor_pd(s, _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(shifted), 63)));
}

[[gnu::always_inline]] inline __m256d values(const WaveJob &job, __m256d dx, __m256d dy2) {
    const __m256d distance = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2));
    const __m256d argument =
        _mm256_sub_pd(_mm256_set1_pd(job.phase), _mm256_mul_pd(_mm256_set1_pd(job.wavenumber), distance));
    const __m256d ring = _mm256_sub_pd(_mm256_set1_pd(1.0), sine(argument));
    return _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(ring, _mm256_set1_pd(job.gain)), distance),
                         _mm256_set1_pd(0.5));
}

// The value truncated (it lies in 0..2049 by the job's limits), and
// the lanes within the margin of a truncation step.
struct Truncated {
    __m128i weights;
    int near;
};

[[gnu::always_inline]] inline Truncated truncated(__m256d value) {
    const __m128i whole = _mm256_cvttpd_epi32(value);
    const __m256d fraction = _mm256_sub_pd(value, _mm256_cvtepi32_pd(whole));
    const __m256d near = _mm256_or_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(kWeightMargin), _CMP_LT_OQ),
                                      _mm256_cmp_pd(fraction, _mm256_set1_pd(1.0 - kWeightMargin), _CMP_GT_OQ));
    return {whole, _mm256_movemask_pd(near)};
}

// The values of eight lanes in single precision (see wave_row_job.cpp
// for their error bound).
[[gnu::always_inline]] inline __m256 singleValues(const WaveJob &job, __m256 dx, __m256 dy2) {
    const __m256 distance = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2));
    const __m256 turns = _mm256_sub_ps(_mm256_set1_ps(job.phaseFraction),
                                       _mm256_mul_ps(_mm256_set1_ps(job.wavenumberOverPi), distance));
    const __m256 shift = _mm256_set1_ps(0x1.8p23f);  // adding it rounds to an integer, parity in bit 0
    const __m256 shifted = _mm256_add_ps(turns, shift);
    const __m256 f = _mm256_sub_ps(turns, _mm256_sub_ps(shifted, shift));
    const __m256 z = _mm256_mul_ps(f, f);
    __m256 p = _mm256_set1_ps(kSinePiTerms[0]);
    p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kSinePiTerms[1]));
    p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kSinePiTerms[2]));
    p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kSinePiTerms[3]));
    p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kSinePiTerms[4]));
    p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kSinePiTerms[5]));
    // The sign flips for an odd m, and again for an odd count of the phase's turns.
    const __m256i flip = _mm256_xor_si256(_mm256_slli_epi32(_mm256_castps_si256(shifted), 31),
                                          _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(job.phaseParity) << 31)));
    const __m256 sine = _mm256_xor_ps(_mm256_mul_ps(f, p), _mm256_castsi256_ps(flip));
    const __m256 ring = _mm256_sub_ps(_mm256_set1_ps(1.0f), sine);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(ring, _mm256_set1_ps(job.singleGain)), distance),
                         _mm256_set1_ps(0.5f));
}

// Thirty-two weights paired with their complements (255 - w is ~w), for the
// multiply-adds of blendPaired.
struct PairedWeights {
    __m256i lo, hi;
};

[[gnu::always_inline]] inline PairedWeights paired(__m256i w) {
    const __m256i complement = _mm256_xor_si256(w, _mm256_set1_epi8(static_cast<char>(0xFF)));
    return {_mm256_unpacklo_epi8(w, complement), _mm256_unpackhi_epi8(w, complement)};
}

// w * f + (255 - w) * t for thirty-two samples, in one multiply-add per
// sixteen: with f and t moved to signed bytes (f - 128, t - 128, by flipping
// the top bit) against the paired weights, the multiply-add gives
// w * (f - 128) + (255 - w) * (t - 128), the sum less 255 * 128, within
// -32640..32385, so it never saturates.  Adding 32640 back in 16 bits gives
// the sum, 0..65025, as an unsigned lane; the division is the one of
// blendLanes.  Unpacking and packing both work within 128-bit halves, so
// the samples come back in their own order.
[[gnu::always_inline]] inline __m256i blendPaired(const PairedWeights &w, const uint8_t *from, const uint8_t *to) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i f = _mm256_xor_si256(load256(from), top);
    const __m256i t = _mm256_xor_si256(load256(to), top);
    const __m256i bias = _mm256_set1_epi16(255 * 128);
    const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(kDivide255Multiplier));
    const auto lanes = [&](__m256i pairedWeights, __m256i pairedSamples) {
        const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(pairedWeights, pairedSamples), bias);
        return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, magic), kDivide255Shift);
    };
    return _mm256_packus_epi16(lanes(w.lo, _mm256_unpacklo_epi8(f, t)), lanes(w.hi, _mm256_unpackhi_epi8(f, t)));
}

[[gnu::always_inline]] inline __m256i reverse32(__m256i v) {
    const __m256i reverseHalves = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                                   12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverseHalves), _MM_SHUFFLE(1, 0, 3, 2));
}

// Eight weights from single-precision lanes into out[0..n), n <= 8.
// Values lie in 0..200 here: the truncation is exact, the packs limit it
// to 255.  A group of four lanes with one too close to a truncation step
// for the single-precision value is taken again in double precision, whose
// value is exact enough wherever it lies outside its own, narrower margin
// (the job allows single lanes only where it allows double ones), and
// only the lanes within that margin get the exact weight.
[[gnu::always_inline]] inline void storeSingle(__m256 value, const WaveJob &job, int32_t dy, int32_t dx, int32_t n,
                                               uint8_t *out) {
    const __m256i whole = _mm256_cvttps_epi32(value);
    const __m256 fraction = _mm256_sub_ps(value, _mm256_cvtepi32_ps(whole));
    const int near = _mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(fraction, _mm256_set1_ps(job.singleMargin), _CMP_LT_OQ),
                     _mm256_cmp_ps(fraction, _mm256_set1_ps(1.0f - job.singleMargin), _CMP_GT_OQ)));
    const auto group = [&](__m128i four, int groupNear, int32_t at, int32_t count) {
        if (groupNear == 0) {
            storeWeights(four, 0, job, dy, dx + at, count, out + at);
            return;
        }
        const __m256d across = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(dx + at)), _mm256_setr_pd(0, 1, 2, 3));
        const Truncated precise = truncated(values(job, across, _mm256_set1_pd(static_cast<double>(dy) * dy)));
        storeWeights(precise.weights, precise.near, job, dy, dx + at, count, out + at);
    };
    if (near == 0 && n == 8) {  // the common case: all eight packed at once
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(words, words));
        return;
    }
    group(_mm256_castsi256_si128(whole), near & 0xF, 0, lesser(4, n));
    if (n > 4) group(_mm256_extracti128_si256(whole, 1), near >> 4, 4, lesser(4, n - 4));
}

// Sixteen weights a round, as two independent chains.
void singleLaneWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
    const __m256 dy2 = _mm256_set1_ps(static_cast<float>(dy) * static_cast<float>(dy));
    const __m256 eight = _mm256_set1_ps(8.0f), sixteen = _mm256_set1_ps(16.0f);
    __m256 across = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(dx)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256 a = singleValues(job, across, dy2);
        const __m256 b = singleValues(job, _mm256_add_ps(across, eight), dy2);
        across = _mm256_add_ps(across, sixteen);
        storeSingle(a, job, dy, dx + i, 8, out + i);
        storeSingle(b, job, dy, dx + i + 8, 8, out + i + 8);
    }
    for (; i < count; i += 8) {
        storeSingle(singleValues(job, across, dy2), job, dy, dx + i, lesser(8, count - i), out + i);
        across = _mm256_add_ps(across, eight);
    }
}

struct Avx2 {
    static void singleWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
        singleLaneWeights(job, dy, dx, count, out);
    }

    static void doubleWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
        const __m256d dy2 = _mm256_set1_pd(static_cast<double>(dy) * dy);
        __m256d across = _mm256_setr_pd(dx, dx + 1.0, dx + 2.0, dx + 3.0);
        const __m256d four = _mm256_set1_pd(4.0), eight = _mm256_set1_pd(8.0);
        // Eight weights a round, as two independent chains.
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const Truncated a = truncated(values(job, across, dy2));
            const Truncated b = truncated(values(job, _mm256_add_pd(across, four), dy2));
            across = _mm256_add_pd(across, eight);
            storeWeights(a.weights, a.near, job, dy, dx + i, 4, out + i);
            storeWeights(b.weights, b.near, job, dy, dx + i + 4, 4, out + i + 4);
        }
        for (; i < count; i += 4) {
            const Truncated v = truncated(values(job, across, dy2));
            across = _mm256_add_pd(across, four);
            storeWeights(v.weights, v.near, job, dy, dx + i, lesser(4, count - i), out + i);
        }
    }

    // Samples 0..n-1 of the segments starting at column `at` of the rows,
    // sample i weighted by w[i].
    static void blendForwardRows(const SegmentRows *rows, int count, int32_t at, const uint8_t *w, int32_t n) {
        int32_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const PairedWeights weights = paired(load256(w + i));
            for (int k = 0; k < count; ++k)
                store256(rows[k].dst + at + i, blendPaired(weights, rows[k].from + at + i, rows[k].to + at + i));
        }
        for (int k = 0; k < count; ++k) blendForwardFrom(i, rows[k].dst + at, rows[k].from + at, rows[k].to + at, w, n);
    }

    // The same with sample i weighted by last[-i].
    static void blendBackwardRows(const SegmentRows *rows, int count, int32_t at, const uint8_t *last, int32_t n) {
        int32_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const PairedWeights weights = paired(reverse32(load256(last - i - 31)));
            for (int k = 0; k < count; ++k)
                store256(rows[k].dst + at + i, blendPaired(weights, rows[k].from + at + i, rows[k].to + at + i));
        }
        for (int k = 0; k < count; ++k)
            blendBackwardFrom(i, rows[k].dst + at, rows[k].from + at, rows[k].to + at, last, n);
    }

    static void blendForward(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *w, int32_t n) {
        const SegmentRows row{dst, from, to};
        blendForwardRows(&row, 1, 0, w, n);
    }

    static void blendBackward(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *last, int32_t n) {
        const SegmentRows row{dst, from, to};
        blendBackwardRows(&row, 1, 0, last, n);
    }
};

}  // namespace

WaveLanes waveRowsAvx2(const WaveJob &job) { return walkRows<Avx2>(job); }

void waveForwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Avx2::blendForward(dst, from, to, weights, count);
}

void waveBackwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count) {
    Avx2::blendBackward(dst, from, to, weights, count);
}

}  // namespace fadetype
