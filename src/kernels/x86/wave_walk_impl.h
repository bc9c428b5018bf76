// The body of the fast walk of the "Wave" disc: not an interface, but the
// code that wave_rows_sse2.cpp and wave_rows_avx2.cpp each compile for
// their own instruction set around their own vector operations.
//
// The walk goes by row offsets from the centre: the weights of one row
// offset, computed a vector at a time (single-precision lanes where the
// gain allows, else double; the exact weight wherever a value lies near a
// truncation step), serve the four mirrored segments
// left and right of the centre column, above and below the centre row, for
// luma and for the chroma of even positions.  The rows are written in
// address order, top down above the centre and bottom up below it, so the
// memory traffic streams.  (Sharing weights between the offsets (dy, dx)
// and (dx, dy) would halve the sine work but needs the transposed writes
// or a whole-picture weight map, and either costs more in scattered memory
// traffic than it saves.)  Every sample of the disc is written exactly
// once, from the two sources at its own index, as in the scalar walk, so
// the picture is the same.
//
// Everything here has internal linkage on purpose: each kernel
// file compiles its own copy for its own instruction set, and none of that
// code can be merged into another file's.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/numeric.h"
#include "kernels/wave_disc.h"
#include "kernels/wave_job.h"
#include "kernels/x86/sse2_helpers.h"

namespace fadetype {

namespace {

constexpr int32_t kChunk = 1024;

// The fast weight's value is within 6e-5 of the exact one (sine error
// 6e-8 times gain * distance, at most 1024 by the job's limits); a
// value within this margin of a truncation step gets the exact weight.
constexpr double kWeightMargin = 0x1p-12;

// sin(x) for |x| <= 2^20 as x = n * pi + r, |r| <= pi / 2, and
// sin(x) = (-1)^n sin(r).  n * kPiHead and n * kPiMiddle are exact (n has
// at most 19 bits, the parts 33 and 19); the rest of pi adds at most 5e-11
// to r and the rounding 2e-16.  The Taylor polynomial to r^11 is within
// (pi / 2)^13 / 13! < 5.7e-8 of sin(r) there.
constexpr double kInvPi = 1.0 / kPi;
constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds to an integer, parity in bit 0
constexpr double kPiHead = 0x1.921fb544p1;
constexpr double kPiMiddle = kPi - kPiHead;
constexpr double kSineTerms[] = {-1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0};

int32_t lesser(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t greater(int32_t a, int32_t b) { return a > b ? a : b; }

// How many offsets c >= 0 have c^2 + r^2 below the squared radius.
int32_t discReach(const WaveJob &job, int32_t r) {
    const int64_t rest = int64_t{job.squaredRadius} - int64_t{r} * r;
    if (rest <= 0) return 0;
    int64_t c = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
    while (c * c >= rest) --c;
    while ((c + 1) * (c + 1) < rest) ++c;
    return static_cast<int32_t>(c + 1);
}

uint8_t blendOne(uint8_t weight, uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((weight * from + (255 - weight) * to) / 255);
}

// The blend's one division: for 0 <= x <= 65025 (the largest weighted sum,
// 255 * 255), x / 255 == (x * 0x8081) >> 23, so in 16-bit lanes it is the
// high half of x * 0x8081 shifted right by 7: x * 0x8081 / 2^23 exceeds
// x / 255 by less than x / 2^24, below 1 / 256 for x < 65536, while the
// fraction of x / 255 is at most 254 / 255, so no quotient moves.
constexpr uint16_t kDivide255Multiplier = 0x8081;
constexpr int kDivide255Shift = 7;

// (w * f + (255 - w) * t) / 255 for eight samples in 16-bit lanes; both
// products and their sum fit 16 bits.
[[gnu::always_inline]] inline __m128i blendLanes(__m128i w, __m128i f, __m128i t) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(w, f), _mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), w), t));
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<int16_t>(kDivide255Multiplier))),
                          kDivide255Shift);
}

[[gnu::always_inline]] inline __m128i blend16(__m128i w, const uint8_t *from, const uint8_t *to) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i f = load128(from);
    const __m128i t = load128(to);
    const __m128i lo = blendLanes(_mm_unpacklo_epi8(w, zero), _mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(t, zero));
    const __m128i hi = blendLanes(_mm_unpackhi_epi8(w, zero), _mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(t, zero));
    return _mm_packus_epi16(lo, hi);
}

[[gnu::always_inline]] inline __m128i reverse16(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Samples i..n-1 of a segment whose sample i has weight w[i].
void blendForwardFrom(int32_t i, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *w, int32_t n) {
    for (; i + 16 <= n; i += 16) {
        const __m128i weights = load128(w + i);
        store128(dst + i, blend16(weights, from + i, to + i));
    }
    for (; i < n; ++i) dst[i] = blendOne(w[i], from[i], to[i]);
}

// Samples i..n-1 of a segment whose sample i has weight last[-i].
void blendBackwardFrom(int32_t i, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *last,
                       int32_t n) {
    for (; i + 16 <= n; i += 16) {
        const __m128i weights = reverse16(load128(last - i - 15));
        store128(dst + i, blend16(weights, from + i, to + i));
    }
    for (; i < n; ++i) dst[i] = blendOne(last[-i], from[i], to[i]);
}

// Four weights from their lanes (truncated values, 0 or more) into
// out[0..n), n <= 4; the packs limit them to 255.  A lane flagged in
// `near` lies too close to a truncation step for the fast sine: it gets
// the exact weight of squared distance dy^2 + dx^2.
[[gnu::always_inline]] inline void storeWeights(__m128i truncated, int near, const WaveJob &job, int32_t dy, int32_t dx, int32_t n, uint8_t *out) {
    const __m128i words = _mm_packs_epi32(truncated, truncated);
    const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    if (n == 4) {
        __builtin_memcpy(out, &four, 4);
    } else {
        for (int32_t lane = 0; lane < n; ++lane) out[lane] = static_cast<uint8_t>(four >> (8 * lane));
    }
    if (near == 0) return;
    for (int32_t lane = 0; lane < n; ++lane)
        if ((near >> lane & 1) != 0) {
            const int64_t across = dx + lane;
            out[lane] = static_cast<uint8_t>(waveWeight(*job.disc, across * across + int64_t{dy} * dy));
        }
}

// out[m] = weights[2 * m] for m < count: the chroma weights of a row's
// even columns.  Reads up to 31 bytes past the last one used.
void evenBytes(const uint8_t *weights, int32_t count, uint8_t *out) {
    const __m128i low = _mm_set1_epi16(0xFF);
    for (int32_t m = 0; m < count; m += 16) {
        const __m128i a = load128(weights + 2 * m);
        const __m128i b = load128(weights + 2 * m + 16);
        store128(out + m, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    }
}

// sin(pi * y) = (-1)^m sin(pi * f) with m the integer nearest y and
// f = y - m in [-1/2, 1/2]; the Taylor terms of sin(pi * f) to f^11.
constexpr double kPi2 = kPi * kPi;
constexpr float kSinePiTerms[] = {
    static_cast<float>(-kPi * kPi2 * kPi2 * kPi2 * kPi2 * kPi2 / 39916800.0),
    static_cast<float>(kPi * kPi2 * kPi2 * kPi2 * kPi2 / 362880.0),
    static_cast<float>(-kPi * kPi2 * kPi2 * kPi2 / 5040.0),
    static_cast<float>(kPi * kPi2 * kPi2 / 120.0),
    static_cast<float>(-kPi * kPi2 / 6.0),
    static_cast<float>(kPi),
};

struct SegmentRows {
    uint8_t *dst;
    const uint8_t *from, *to;
};

SegmentRows rowsOf(const WaveJob &job, int plane, int32_t row) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(row) * job.pitch[plane];
    return {job.dst[plane] + offset, job.from[plane] + offset, job.to[plane] + offset};
}

// The chroma of a row segment: the offsets of the centre column's parity
// (even columns) from firstEven on, `count` of them on the left (the
// centre side included), those from mBegin to mEnd also on the right.
struct ChromaSpan {
    int32_t firstEven, count, mBegin, mEnd;
};

ChromaSpan chromaSpanOf(const WaveJob &job, int32_t colBase, int32_t end, int32_t rightBegin, int32_t rightEnd) {
    ChromaSpan c{};
    c.firstEven = colBase + ((job.cx - colBase) & 1);
    c.count = end > c.firstEven ? (end - c.firstEven + 1) / 2 : 0;
    c.mBegin = greater((rightBegin - c.firstEven + 1) / 2, 0);
    c.mEnd = rightEnd > c.firstEven ? lesser((rightEnd - c.firstEven + 1) / 2, c.count) : 0;
    return c;
}

// Blends the samples at row offset r and column offsets colBase..end-1
// from the centre, sample colBase + l with weight weights[l] (readable 32
// bytes past end), in the rows above and below the centre and the columns
// left and right of it, luma and the chroma of even positions.  The
// offsets lie inside the walk and the disc.
template <class Ops>
void blendRowSegment(const WaveJob &job, const uint8_t *weights, int32_t r, int32_t colBase, int32_t end) {
    const int32_t rightBegin = greater(colBase, 1), rightEnd = lesser(end, job.width - job.cx);
    const bool chromaRow = ((job.cy - r) & 1) == 0;
    const ChromaSpan span = chromaSpanOf(job, colBase, end, rightBegin, rightEnd);
    uint8_t chroma[kChunk / 2 + 16];
    const int32_t chromaCount = chromaRow ? span.count : 0;
    evenBytes(weights + (span.firstEven - colBase), chromaCount, chroma);

    // The rows above and below the centre take the same weights: each
    // segment blends both in one pass over its weights.
    const int32_t rows[2] = {job.cy - r, job.cy + r};
    const int rowCount = (r != 0 && job.cy + r < job.height) ? 2 : 1;
    SegmentRows luma[2], chromaRows[2][2];
    for (int i = 0; i < rowCount; ++i) {
        luma[i] = rowsOf(job, 0, rows[i]);
        for (int plane = 1; plane <= 2; ++plane) chromaRows[plane - 1][i] = rowsOf(job, plane, rows[i] / 2);
    }
    const int32_t left = job.cx - (end - 1);
    Ops::blendBackwardRows(luma, rowCount, left, weights + (end - 1 - colBase), end - colBase);
    if (rightEnd > rightBegin)
        Ops::blendForwardRows(luma, rowCount, job.cx + rightBegin, weights + (rightBegin - colBase),
                              rightEnd - rightBegin);
    if (chromaCount == 0) return;
    for (int plane = 1; plane <= 2; ++plane) {
        const int32_t chromaLeft = (job.cx - (span.firstEven + 2 * (chromaCount - 1))) / 2;
        Ops::blendBackwardRows(chromaRows[plane - 1], rowCount, chromaLeft, chroma + chromaCount - 1, chromaCount);
        if (span.mEnd > span.mBegin) {
            const int32_t chromaRight = (job.cx + span.firstEven + 2 * span.mBegin) / 2;
            Ops::blendForwardRows(chromaRows[plane - 1], rowCount, chromaRight, chroma + span.mBegin,
                                  span.mEnd - span.mBegin);
        }
    }
}

// Bytes [begin, end) of one row of the from-frame into the destination.
void copyRowPart(const WaveJob &job, int plane, int32_t row, int32_t begin, int32_t end) {
    if (end <= begin) return;
    const SegmentRows rows = rowsOf(job, plane, row);
    __builtin_memcpy(rows.dst + begin, rows.from + begin, static_cast<std::size_t>(end - begin));
}

// The from-frame around the disc's samples of luma row y, whose row offset
// reaches `end` columns out (0: none), and around those of its chroma row
// when y is even (each chroma row goes with its even luma row).
void copyAroundDisc(const WaveJob &job, int32_t y, int32_t end) {
    const int32_t rightEnd = lesser(end, job.width - job.cx);
    if (end > 0) {
        copyRowPart(job, 0, y, 0, job.cx - (end - 1));
        copyRowPart(job, 0, y, job.cx + rightEnd, job.pitch[0]);
    } else {
        copyRowPart(job, 0, y, 0, job.pitch[0]);
    }
    if ((y & 1) != 0) return;
    const ChromaSpan span = chromaSpanOf(job, 0, end, 1, rightEnd);
    for (int plane = 1; plane <= 2; ++plane) {
        if (span.count == 0) {
            copyRowPart(job, plane, y / 2, 0, job.pitch[plane]);
            continue;
        }
        const int32_t left = (job.cx - (span.firstEven + 2 * (span.count - 1))) / 2;
        const int32_t right = span.mEnd > span.mBegin ? (job.cx + span.firstEven + 2 * (span.mEnd - 1)) / 2 + 1
                                                      : job.cx / 2 + 1;
        copyRowPart(job, plane, y / 2, 0, left);
        copyRowPart(job, plane, y / 2, right, job.pitch[plane]);
    }
}

// The cache lines of the disc's samples in the rows of the next row offset,
// in the three frames, asked for a few at a time while the weights of the
// current one are computed, so that the memory works while the walk
// computes.  The blends then find most of their samples in the cache.
// Hints only: they change no byte.
class RowPrefetch {
public:
    // Luma row y over columns cx - (end - 1) .. cx + rightEnd - 1, and its
    // chroma row when y is even.
    void addRow(const WaveJob &job, int32_t y, int32_t end) {
        if (y < 0 || y >= job.height || end <= 0) return;
        const int32_t begin = job.cx - (end - 1), stop = job.cx + lesser(end, job.width - job.cx);
        addPlane(job, 0, y, begin, stop);
        if ((y & 1) != 0) return;
        for (int plane = 1; plane <= 2; ++plane) addPlane(job, plane, y / 2, begin / 2, (stop + 1) / 2);
    }

    int32_t lines() const { return lines_; }

    // Asks for the next `count` lines.
    void step(int32_t count) {
        for (; count > 0 && next_ < spanCount_; ++next_) {
            Span &s = spans_[next_];
            for (; count > 0 && s.begin < s.end; s.begin += 64, --count)
                for (const uint8_t *frame : s.frames) _mm_prefetch(reinterpret_cast<const char *>(frame + s.begin), _MM_HINT_T0);
            if (s.begin < s.end) return;
        }
    }

private:
    struct Span {
        const uint8_t *frames[3];
        int32_t begin, end;
    };

    void addPlane(const WaveJob &job, int plane, int32_t row, int32_t begin, int32_t end) {
        const SegmentRows rows = rowsOf(job, plane, row);
        spans_[spanCount_++] = {{rows.dst, rows.from, rows.to}, begin, end};
        lines_ += (end - begin + 63) / 64;
    }

    Span spans_[6];
    int spanCount_ = 0, next_ = 0;
    int32_t lines_ = 0;
};

// Weights a few dozen at a time, with a share of the prefetches after each.
constexpr int32_t kWeightRun = 64;

// The weights of one run in the job's lanes: all 0 when it has none.
template <class Ops>
void runWeights(const WaveJob &job, int32_t dy, int32_t dx, int32_t count, uint8_t *out) {
    switch (job.lanes) {
        case WaveLanes::None:
            for (int32_t i = 0; i < count; ++i) out[i] = 0;
            break;
        case WaveLanes::Single: Ops::singleWeights(job, dy, dx, count, out); break;
        case WaveLanes::Double: Ops::doubleWeights(job, dy, dx, count, out); break;
    }
}

// The whole picture, or the disc alone when the from-frame is already in
// place: row offsets from the outermost in, so that the rows above the
// centre are written top down and those below bottom up.  `Ops`
// supplies singleWeights and doubleWeights(job, dy, dx, count, out) for
// the squared distances dy^2 + (dx + i)^2, all inside the disc, and the
// two segment blends.  Returns the lanes that computed the weights.
template <class Ops>
WaveLanes walkRows(const WaveJob &job) {
    if (job.copyAround) {
        for (int32_t y = 0; y < job.height; ++y)
            if (y < job.cy - job.maxDy || y > job.cy + job.maxDy) copyAroundDisc(job, y, 0);
    }
    uint8_t weights[kChunk + 32] = {};
    for (int32_t r = job.maxDy; r >= 0; --r) {
        const int32_t end = lesser(job.maxDx + 1, discReach(job, r));
        RowPrefetch prefetch;
        if (r > 0) {
            const int32_t nextEnd = lesser(job.maxDx + 1, discReach(job, r - 1));
            prefetch.addRow(job, job.cy - (r - 1), nextEnd);
            if (r > 1) prefetch.addRow(job, job.cy + (r - 1), nextEnd);
        }
        if (job.copyAround) {
            copyAroundDisc(job, job.cy - r, end);
            if (r != 0 && job.cy + r < job.height) copyAroundDisc(job, job.cy + r, end);
        }
        const int32_t runs = (end + kWeightRun - 1) / kWeightRun;
        const int32_t linesPerRun = runs > 0 ? (prefetch.lines() + runs - 1) / runs : 0;
        for (int32_t c = 0; c < end; c += kChunk) {
            const int32_t count = lesser(kChunk, end - c);
            for (int32_t run = 0; run < count; run += kWeightRun) {
                runWeights<Ops>(job, r, c + run, lesser(kWeightRun, count - run), weights + run);
                prefetch.step(linesPerRun);
            }
            blendRowSegment<Ops>(job, weights, r, c, c + count);
        }
    }
    return job.lanes;
}

}  // namespace
}  // namespace fadetype
