// The SSE2 and AVX2 walks of the "Wave" disc: the tiled walk where its
// conditions hold, else the scalar walk.  The tiles need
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

struct Span {
    uintptr_t begin, end;
};

Span spanOf(const uint8_t *plane, int32_t rows, int32_t pitch) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(plane);
    return {begin, begin + static_cast<uintptr_t>(int64_t{rows} * pitch)};
}

bool overlap(Span a, Span b) { return a.begin < b.end && b.begin < a.end; }

// No destination plane shares a byte with a source plane.
bool planesSeparate(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const Geometry &g) {
    const int32_t rows[3] = {g.height, g.chromaHeight(), g.chromaHeight()};
    const int32_t pitches[3] = {g.pitchY, g.pitchUV, g.pitchUV};
    for (int p = 0; p < 3; ++p) {
        const Span span = spanOf(planeOf(dst, static_cast<Plane>(p)), rows[p], pitches[p]);
        for (const TransFrame *frame : {&from, &to})
            for (int q = 0; q < 3; ++q)
                if (overlap(span, spanOf(planeOf(*frame, static_cast<Plane>(q)), rows[q], pitches[q]))) return false;
    }
    return true;
}

bool planesApart(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const Geometry &g) {
    const int32_t rows[3] = {g.height, g.chromaHeight(), g.chromaHeight()};
    const int32_t pitches[3] = {g.pitchY, g.pitchUV, g.pitchUV};
    const TransFrame *frames[3] = {&dst, &from, &to};
    for (int p = 0; p < 3; ++p) {
        const uint8_t *own = planeOf(dst, static_cast<Plane>(p));
        const Span span = spanOf(own, rows[p], pitches[p]);
        for (const TransFrame *frame : frames)
            for (int q = 0; q < 3; ++q) {
                const uint8_t *other = planeOf(*frame, static_cast<Plane>(q));
                if (q == p && other == own) continue;
                if (overlap(span, spanOf(other, rows[q], pitches[q]))) return false;
            }
    }
    return true;
}

std::optional<WaveJob> tiledJob(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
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
    if (!planesApart(dst, from, to, g)) return std::nullopt;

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
    job.squaredRadius = static_cast<int32_t>(disc.squaredRadius < farthest + 1 ? disc.squaredRadius : farthest + 1);
    job.zeroWeights = zeroWeights;
    job.copyAround = planesSeparate(dst, from, to, g);
    job.phase = disc.phase;
    job.wavenumber = disc.wavenumber;
    job.gain = disc.gain;
    job.disc = &disc;
    return job;
}

// A destination that shares no byte with the sources takes the from-frame
// around the disc from the walk itself: each byte is then written once.
void waveDiscTiled(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc,
                   WaveTilesFn tiles) {
    if (disc.firstRow > disc.cy || disc.firstColumn > disc.cx) {  // an empty walk
        copyFromFrame(dst, from);
        return;
    }
    const std::optional<WaveJob> job = tiledJob(dst, from, to, disc);
    if (!job) {
        waveDiscScalar(dst, from, to, disc);
        return;
    }
    if (!job->copyAround) copyFromFrame(dst, from);
    tiles(*job);
}

}  // namespace

void waveDiscSse2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc) {
    waveDiscTiled(dst, from, to, disc, waveTilesSse2);
}

void waveDiscAvx2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc) {
    waveDiscTiled(dst, from, to, disc, waveTilesAvx2);
}

}  // namespace fadetype
