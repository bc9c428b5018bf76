// The SSE2 and AVX2 walks of the "Wave" disc: the row walk where its
// conditions hold, else the scalar walk.  The row walk needs
// - rows that lie one after the other (each pitch at least its row),
// - destination planes that overlap no other plane (or are the very same
//   plane as a source), so that the order of the writes doesn't matter,
// - squared distances below 2^31 (centre row and column up to 32767),
// - and, unless the gain makes every weight 0, a sine argument within the
//   fast sine's range and gain * distance of at most 1024.  Then the fast
//   value is within 6e-5 of the exact one (sine error below 6e-8, the
//   platform's std::sin taken to be within 1e-12 of the sine), a quarter of
//   the margin at which a weight is recomputed exactly.
#include <cmath>
#include <optional>

#include "kernels/wave_disc.h"
#include "kernels/wave_job.h"
#include "transitions/frame_access.h"

namespace fadetype {
namespace {

constexpr int32_t kCentreLimit = 32767;
constexpr double kArgumentLimit = 0x1p20;
constexpr double kGainDistanceLimit = 1024.0;

// Single-precision lanes: squared distances below 2^24 are exact floats,
// and the float distance is within 2^-24 of its value.  The argument in
// turns, phaseFraction - (wavenumber / pi) * distance, lies within
// [-12.5, 0.5] (the distance is at most half the diagonal) and is off by
// at most 3e-6, the sine of pi times it (Taylor to the 11th power, float
// terms) by at most 1e-5; with the float products the value is off by at
// most 1.1e-5 * gain * distance + 2e-7.  Four times that is the margin,
// used where it stays below 2^-8.
constexpr int64_t kSingleSquaredDistanceLimit = int64_t{1} << 24;
constexpr double kSingleSineError = 1.1e-5, kSingleRoundingError = 2e-7, kSingleMarginLimit = 0x1p-8;

struct Span {
    uintptr_t begin, end;
};

Span spanOf(const uint8_t *plane, int32_t rows, int32_t pitch) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(plane);
    return {begin, begin + static_cast<uintptr_t>(int64_t{rows} * pitch)};
}

bool overlap(Span a, Span b) { return a.begin < b.end && b.begin < a.end; }

// How the destination's planes lie against the other planes.  Apart: no
// byte shared with any other plane, except that a destination plane may be
// the very same plane of a source (each sample is then read before it is
// written).  Separate: no byte shared with any source plane at all.
struct PlaneLayout {
    bool apart = true, separate = true;
};

PlaneLayout planeLayoutOf(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const Geometry &g) {
    const int32_t rows[3] = {g.height, g.chromaHeight(), g.chromaHeight()};
    const int32_t pitches[3] = {g.pitchY, g.pitchUV, g.pitchUV};
    PlaneLayout layout;
    for (int p = 0; p < 3; ++p) {
        const uint8_t *own = planeOf(dst, static_cast<Plane>(p));
        const Span span = spanOf(own, rows[p], pitches[p]);
        // The frames by role: a host may pass one record as two of them.
        const TransFrame *frames[3] = {&dst, &from, &to};
        for (int f = 0; f < 3; ++f)
            for (int q = 0; q < 3; ++q) {
                if (f == 0 && q == p) continue;
                const uint8_t *other = planeOf(*frames[f], static_cast<Plane>(q));
                if (!overlap(span, spanOf(other, rows[q], pitches[q]))) continue;
                if (f != 0) layout.separate = false;
                if (f == 0 || q != p || other != own) layout.apart = false;
            }
    }
    return layout;
}

std::optional<WaveJob> rowJob(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
                              const WaveDisc &disc) {
    const Geometry g(dst);
    if (g.pitchY < g.width || g.pitchUV < g.chromaWidth()) return std::nullopt;
    if (disc.cx > kCentreLimit || disc.cy > kCentreLimit) return std::nullopt;
    const int32_t maxDx = disc.cx - disc.firstColumn, maxDy = disc.cy - disc.firstRow;
    const int64_t farthest = int64_t{maxDx} * maxDx + int64_t{maxDy} * maxDy;
    const double reach = std::sqrt(static_cast<double>(farthest));
    const bool zeroWeights = !(disc.gain > 0.0) || std::isinf(disc.gain);
    if (!zeroWeights && !(disc.gain * reach <= kGainDistanceLimit &&
                          std::fabs(disc.phase) + disc.wavenumber * reach <= kArgumentLimit))
        return std::nullopt;
    const PlaneLayout layout = planeLayoutOf(dst, from, to, g);
    if (!layout.apart) return std::nullopt;

    WaveJob job{};
    for (int p = 0; p < 3; ++p) {
        job.dst[p] = planeOf(dst, static_cast<Plane>(p));
        job.from[p] = planeOf(from, static_cast<Plane>(p));
        job.to[p] = planeOf(to, static_cast<Plane>(p));
    }
    job.pitch[0] = g.pitchY;
    job.pitch[1] = job.pitch[2] = g.pitchUV;
    job.width = g.width;
    job.height = g.height;
    job.cx = disc.cx;
    job.cy = disc.cy;
    job.maxDx = maxDx;
    job.maxDy = maxDy;
    // Beyond the farthest squared distance every squared radius means the same.
    job.squaredRadius = static_cast<int32_t>(disc.squaredRadius < farthest + 1 ? disc.squaredRadius : farthest + 1);
    job.zeroWeights = zeroWeights;
    job.copyAround = layout.separate;
    job.phase = disc.phase;
    job.wavenumber = disc.wavenumber;
    job.gain = disc.gain;
    job.disc = &disc;

    const double singleMargin = 4 * (kSingleSineError * disc.gain * reach + kSingleRoundingError);
    job.singleLanes = !zeroWeights && farthest < kSingleSquaredDistanceLimit && singleMargin <= kSingleMarginLimit;
    if (job.singleLanes) {
        const double turns = disc.phase / 3.141592653589793, whole = std::nearbyint(turns);
        job.phaseFraction = static_cast<float>(turns - whole);
        job.phaseParity = static_cast<int32_t>(static_cast<int64_t>(whole) & 1);
        job.wavenumberOverPi = static_cast<float>(disc.wavenumber / 3.141592653589793);
        job.singleGain = static_cast<float>(disc.gain);
        job.singleMargin = static_cast<float>(singleMargin);
    }
    return job;
}

// A destination that shares no byte with the sources takes the from-frame
// around the disc from the walk itself: each byte is then written once.
void waveDiscByRows(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc,
                    WaveRowsFn rows) {
    if (disc.firstRow > disc.cy || disc.firstColumn > disc.cx) {  // an empty walk
        copyFromFrame(dst, from);
        return;
    }
    const std::optional<WaveJob> job = rowJob(dst, from, to, disc);
    if (!job) {
        waveDiscScalar(dst, from, to, disc);
        return;
    }
    if (!job->copyAround) copyFromFrame(dst, from);
    rows(*job);
}

}  // namespace

void waveDiscSse2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc) {
    waveDiscByRows(dst, from, to, disc, waveRowsSse2);
}

void waveDiscAvx2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc) {
    waveDiscByRows(dst, from, to, disc, waveRowsAvx2);
}

}  // namespace fadetype
