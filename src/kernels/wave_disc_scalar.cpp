// The disc walked as its definition reads: the quadrant towards row 0 and
// column 0, one weight per sample, handed on to the mirrors that lie inside
// the picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/wave_disc.h"
#include "transitions/frame_access.h"
#include "transitions/time_math.h"

namespace fadetype {
namespace {

// (weight * from + (255 - weight) * to) / 255, one truncating division.
uint8_t waveBlend(int32_t weight, uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((weight * from + (255 - weight) * to) / 255);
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

struct WaveFrames {
    const TransFrame &dst, &from, &to;
    Geometry g;

    // Luma at (row, column), and chroma too when both are even.
    void blend(int32_t row, int32_t column, int32_t weight) const {
        blendSample(Plane::Y, row, column, g.pitchY, weight);
        if ((row & 1) == 0 && (column & 1) == 0) {
            blendSample(Plane::U, row / 2, column / 2, g.pitchUV, weight);
            blendSample(Plane::V, row / 2, column / 2, g.pitchUV, weight);
        }
    }

    void blendSample(Plane plane, int32_t row, int32_t column, int32_t pitch, int32_t weight) const {
        const RowTriple r = rowTriple(dst, from, to, plane, row, pitch);
        r.dst[column] = waveBlend(weight, r.from[column], r.to[column]);
    }
};

}  // namespace

void copyFromFrame(const TransFrame &dst, const TransFrame &from) {
    const Geometry g(dst);
    const int32_t rows = std::max(g.height, 0), chromaRows = rows > 0 ? g.chromaHeight() : 0;
    const int32_t rowBytes = std::max(g.width, 0), chromaBytes = rowBytes > 0 ? g.chromaWidth() : 0;
    copyPlane(dst.planeY, from.planeY, rows, g.pitchY, rowBytes);
    copyPlane(dst.planeU, from.planeU, chromaRows, g.pitchUV, chromaBytes);
    copyPlane(dst.planeV, from.planeV, chromaRows, g.pitchUV, chromaBytes);
}

int32_t waveWeight(const WaveDisc &disc, int64_t squaredDistance) {
    const double distance = std::sqrt(static_cast<double>(squaredDistance));
    const double argument = disc.phase - disc.wavenumber * distance;
    const double value = ((1.0 - std::sin(argument)) * disc.gain) * distance + 0.5;
    return std::isfinite(value) ? truncateWeight(value) : 0;
}

void waveDiscScalar(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc) {
    copyFromFrame(dst, from);
    const WaveFrames frames{dst, from, to, Geometry(dst)};
    for (int32_t y = disc.firstRow; y <= disc.cy; ++y) {
        const int64_t dy = disc.cy - y;
        const int32_t mirrorY = 2 * disc.cy - y;
        const bool hasMirrorY = mirrorY != y && mirrorY < frames.g.height;
        for (int32_t x = disc.firstColumn; x <= disc.cx; ++x) {
            const int64_t dx = disc.cx - x;
            const int64_t squaredDistance = dx * dx + dy * dy;
            if (squaredDistance >= disc.squaredRadius) continue;
            const int32_t weight = waveWeight(disc, squaredDistance);
            const int32_t mirrorX = 2 * disc.cx - x;
            const bool hasMirrorX = mirrorX != x && mirrorX < frames.g.width;
            frames.blend(y, x, weight);
            if (hasMirrorX) frames.blend(y, mirrorX, weight);
            if (hasMirrorY) frames.blend(mirrorY, x, weight);
            if (hasMirrorX && hasMirrorY) frames.blend(mirrorY, mirrorX, weight);
        }
    }
}

}  // namespace fadetype
