// "Wave": the from-frame, with a rippled disc around the centre that opens
// onto the to-frame as the position grows.
#include "transitions/wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/frame_access.h"
#include "common/numeric.h"
#include "kernels/row_kernels.h"
#include "kernels/wave_disc.h"
#include "kernels/wave_job.h"
#include "transitions/renderers.h"

namespace fadetype {
namespace {

constexpr double kTwoPi = 2.0 * kPi;

// No squared distance in a picture whose sides fit 32 bits reaches this
// (2 * (2^30)^2 = 2^61), so a larger squared radius means the same.
constexpr int64_t kSquaredRadiusLimit = int64_t{1} << 62;

int64_t squaredRadiusOf(double radius) {
    const double value = radius * radius + 0.5;
    if (!(value >= 1.0)) return 0;  // NaN included
    if (value >= 0x1p62) return kSquaredRadiusLimit;
    return static_cast<int64_t>(value);
}

// centre - roundedRadius, limited to 0 below and to centre + 1 (an empty
// walk) above.
int32_t firstOfWalk(int32_t centre, int32_t roundedRadius) {
    const int64_t first = int64_t{centre} - roundedRadius;
    return static_cast<int32_t>(std::clamp<int64_t>(first, 0, int64_t{centre} + 1));
}

WaveDisc waveDiscOf(const Geometry &g, double position, double duration) {
    WaveDisc disc{};
    disc.cx = g.width / 2;
    disc.cy = g.height / 2;
    const int64_t width = g.width, height = g.height;
    const double diagonal = std::sqrt(static_cast<double>(width * width + height * height));
    const double wavelength = diagonal / 12.0;
    disc.phase = (position * 8.0) * kPi;
    const double radius = (disc.phase * wavelength) / kTwoPi;
    disc.squaredRadius = squaredRadiusOf(radius);
    const int32_t roundedRadius = truncateSaturated(radius + 0.5);
    disc.firstRow = firstOfWalk(disc.cy, roundedRadius);
    disc.firstColumn = firstOfWalk(disc.cx, roundedRadius);
    disc.gain = (255.0 * (1.0 - position / duration)) / radius;
    disc.wavenumber = kTwoPi / wavelength;
    return disc;
}

// One plane of the from-frame into the destination: as one block of
// rows * pitch bytes (row ends included) when the rows lie one after the
// other, else row by row, `rowBytes` from each row's start.  memmove, as a
// host may pass the from-frame as the destination.
void copyPlane(uint8_t *dst, uint8_t *from, int32_t rows, int32_t pitch, int32_t rowBytes) {
    if (pitch >= rowBytes) {
        std::memmove(dst, from, static_cast<std::size_t>(int64_t{rows} * pitch));
        return;
    }
    for (int32_t r = 0; r < rows; ++r) std::memmove(rowOf(dst, r, pitch), rowOf(from, r, pitch), rowBytes);
}

// Makes `dst` a copy of the from-frame: whole planes of rows * pitch bytes,
// row ends included, where the rows lie one after the other; else the
// samples of each row.
void copyFromPlanes(const TransFrame &dst, const TransFrame &from) {
    const Geometry g(dst);
    const int32_t rows = std::max(g.height, 0), chromaRows = rows > 0 ? g.chromaHeight() : 0;
    const int32_t rowBytes = std::max(g.width, 0), chromaBytes = rowBytes > 0 ? g.chromaWidth() : 0;
    copyPlane(dst.planeY, from.planeY, rows, g.pitchY, rowBytes);
    copyPlane(dst.planeU, from.planeU, chromaRows, g.pitchUV, chromaBytes);
    copyPlane(dst.planeV, from.planeV, chromaRows, g.pitchUV, chromaBytes);
}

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
// written), so that the order of the writes doesn't matter.  FromApart: no
// byte shared with a plane of the from-frame, so that copying the from-frame
// around the disc after the disc is blended reads no byte already written
// (a destination that is the to-frame takes its blend first).
struct PlaneLayout {
    bool apart = true, fromApart = true;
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
                if (f == 1) layout.fromApart = false;
                if (f == 0 || q != p || other != own) layout.apart = false;
            }
    }
    return layout;
}

// How many columns of luma row y, counted out from the centre column, the
// walk blends: its column offsets c with c^2 + dy^2 below the squared
// radius, within the walk's rows and columns (mirrors included).
int64_t discReachOf(const WaveDisc &disc, int32_t y) {
    const int64_t dy = y > disc.cy ? int64_t{y} - disc.cy : int64_t{disc.cy} - y;
    const int64_t rest = disc.squaredRadius - dy * dy;
    if (dy > disc.cy - disc.firstRow || rest <= 0) return 0;
    int64_t c = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
    while (c > 0 && c * c >= rest) --c;
    while ((c + 1) * (c + 1) < rest) ++c;
    return std::min<int64_t>(c + 1, int64_t{disc.cx} - disc.firstColumn + 1);
}

// Bytes [0, begin) and [end, pitch) of one row of the from-frame into the
// destination.
void copyRowOutside(uint8_t *dst, const uint8_t *from, int64_t begin, int64_t end, int32_t pitch) {
    std::memcpy(dst, from, static_cast<std::size_t>(begin));
    if (end < pitch) std::memcpy(dst + end, from + end, static_cast<std::size_t>(pitch - end));
}

// The from-frame into every byte of the destination the disc left alone,
// row ends included: after the blend, so that a destination that is the
// to-frame is read before it is overwritten.  Needs rows one after the
// other and a destination that shares no byte with the from-frame.
void copyFromAroundDisc(const TransFrame &dst, const TransFrame &from, const Geometry &g, const WaveDisc &disc) {
    for (int32_t y = 0; y < g.height; ++y) {
        const int64_t reach = discReachOf(disc, y);
        const int64_t begin = reach > 0 ? disc.cx - (reach - 1) : g.pitchY;
        const int64_t end = reach > 0 ? std::min<int64_t>(disc.cx + reach, g.width) : g.pitchY;
        copyRowOutside(rowOf(dst.planeY, y, g.pitchY), rowOf(from.planeY, y, g.pitchY), begin, end, g.pitchY);
    }
    // Chroma sample (r, c) goes with luma sample (2r, 2c).
    for (int32_t r = 0; r < g.chromaHeight(); ++r) {
        const int64_t reach = discReachOf(disc, 2 * r);
        const int64_t first = reach > 0 ? (disc.cx - (reach - 1) + 1) / 2 : 0;
        const int64_t last = reach > 0 ? std::min<int64_t>((disc.cx + reach - 1) / 2 + 1, g.chromaWidth()) : 0;
        const int64_t begin = first < last ? first : g.pitchUV, end = first < last ? last : g.pitchUV;
        for (uint8_t *const TransFrame::*plane : {&TransFrame::planeU, &TransFrame::planeV})
            copyRowOutside(rowOf(dst.*plane, r, g.pitchUV), rowOf(from.*plane, r, g.pitchUV), begin, end, g.pitchUV);
    }
}

WavePlanes wavePlanesOf(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const Geometry &g) {
    WavePlanes planes{};
    for (int p = 0; p < 3; ++p) {
        planes.dst[p] = planeOf(dst, static_cast<Plane>(p));
        planes.from[p] = planeOf(from, static_cast<Plane>(p));
        planes.to[p] = planeOf(to, static_cast<Plane>(p));
    }
    planes.pitch[0] = g.pitchY;
    planes.pitch[1] = planes.pitch[2] = g.pitchUV;
    planes.width = g.width;
    planes.height = g.height;
    return planes;
}

// The row walk, where the level has one and takes the call: it needs rows
// that lie one after the other and destination planes apart from the
// others.  A destination that shares no byte with the from-frame takes the
// from-frame around the disc from the walk itself: each byte is then
// written once, the to-frame's bytes (when it is the destination) read
// just before.  Returns the lanes of the walk, nothing where there was none.
std::optional<WaveLanes> renderByRows(const TransFrame &dst, const TransFrame &from, const PlaneLayout &layout,
                                      const WavePlanes &planes, const WaveDisc &disc) {
    const WaveRowsFn rows = activeKernels().waveRows;
    if (rows == nullptr || !layout.apart) return std::nullopt;
    const std::optional<WaveJob> job = waveRowJob(planes, disc, layout.fromApart);
    if (!job) return std::nullopt;
    if (!job->copyAround) copyFromPlanes(dst, from);
    return rows(*job);
}

}  // namespace

WavePath renderWave(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const TransParams &params,
                    WaveLanes *lanes) {
    const Geometry g(dst);
    if (g.width <= 0 || g.height <= 0) {  // an empty picture has no centre to blend
        copyFromPlanes(dst, from);
        return WavePath::CopyOnly;
    }
    const WaveDisc disc = waveDiscOf(g, params.position, params.duration);
    if (disc.squaredRadius == 0 || disc.firstRow > disc.cy || disc.firstColumn > disc.cx) {
        copyFromPlanes(dst, from);
        return WavePath::CopyOnly;
    }
    const WavePlanes planes = wavePlanesOf(dst, from, to, g);
    // Overlapping rows (a pitch below the row) make every plane share bytes
    // with itself: no layout in which the order of the writes is free.
    const bool rowsApart = g.pitchY >= g.width && g.pitchUV >= g.chromaWidth();
    const PlaneLayout layout = rowsApart ? planeLayoutOf(dst, from, to, g) : PlaneLayout{false, false};
    if (const std::optional<WaveLanes> walked = renderByRows(dst, from, layout, planes, disc)) {
        if (lanes != nullptr) *lanes = *walked;
        return WavePath::RowWalk;
    }
    if (layout.apart && layout.fromApart) {
        waveDiscScalar(planes, disc);
        copyFromAroundDisc(dst, from, g, disc);
    } else {
        copyFromPlanes(dst, from);
        waveDiscScalar(planes, disc);
    }
    return WavePath::ScalarDisc;
}

void FADETYPE_CALL WaveProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    renderWave(*dst, *from, *to, *params);
}

}  // namespace fadetype
