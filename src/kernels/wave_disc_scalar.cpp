// The disc walked as its definition reads: the quadrant towards row 0 and
// column 0, one weight per sample, handed on to the mirrors that lie inside
// the picture.
#include <cmath>
#include <cstddef>

#include "common/numeric.h"
#include "kernels/wave_disc.h"

namespace fadetype {
namespace {

// (weight * from + (255 - weight) * to) / 255, one truncating division.
uint8_t waveBlend(int32_t weight, uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((weight * from + (255 - weight) * to) / 255);
}

// The sample at (row, column) of one plane; the offset is formed in the
// pointer's width so that it cannot overflow 32 bits on 64-bit hosts.
void blendSample(const WavePlanes &planes, int plane, int32_t row, int32_t column, int32_t weight) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * planes.pitch[plane] + column;
    planes.dst[plane][at] = waveBlend(weight, planes.from[plane][at], planes.to[plane][at]);
}

// Luma at (row, column), and chroma too when both are even.
void blend(const WavePlanes &planes, int32_t row, int32_t column, int32_t weight) {
    blendSample(planes, 0, row, column, weight);
    if ((row & 1) == 0 && (column & 1) == 0) {
        blendSample(planes, 1, row / 2, column / 2, weight);
        blendSample(planes, 2, row / 2, column / 2, weight);
    }
}

}  // namespace

int32_t waveWeight(const WaveDisc &disc, int64_t squaredDistance) {
    const double distance = std::sqrt(static_cast<double>(squaredDistance));
    const double argument = disc.phase - disc.wavenumber * distance;
    const double value = ((1.0 - std::sin(argument)) * disc.gain) * distance + 0.5;
    return std::isfinite(value) ? truncateWeight(value) : 0;
}

void waveDiscScalar(const WavePlanes &planes, const WaveDisc &disc) {
    for (int32_t y = disc.firstRow; y <= disc.cy; ++y) {
        const int64_t dy = disc.cy - y;
        const int32_t mirrorY = 2 * disc.cy - y;
        const bool hasMirrorY = mirrorY != y && mirrorY < planes.height;
        for (int32_t x = disc.firstColumn; x <= disc.cx; ++x) {
            const int64_t dx = disc.cx - x;
            const int64_t squaredDistance = dx * dx + dy * dy;
            if (squaredDistance >= disc.squaredRadius) continue;
            const int32_t weight = waveWeight(disc, squaredDistance);
            const int32_t mirrorX = 2 * disc.cx - x;
            const bool hasMirrorX = mirrorX != x && mirrorX < planes.width;
            blend(planes, y, x, weight);
            if (hasMirrorX) blend(planes, y, mirrorX, weight);
            if (hasMirrorY) blend(planes, mirrorY, x, weight);
            if (hasMirrorX && hasMirrorY) blend(planes, mirrorY, mirrorX, weight);
        }
    }
}

}  // namespace fadetype
