// "Wave": the from-frame, with a rippled disc around the centre that opens
// onto the to-frame as the position grows.
#include <algorithm>
#include <cmath>

#include "kernels/row_kernels.h"
#include "kernels/wave_disc.h"
#include "transitions/frame_access.h"
#include "transitions/renderers.h"
#include "transitions/time_math.h"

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

}  // namespace

void FADETYPE_CALL WaveProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const double position = params->position;
    const double duration = params->duration;
    const Geometry g(*dst);
    if (g.width <= 0 || g.height <= 0) {  // an empty picture has no centre to blend
        copyFromFrame(*dst, *from);
        return;
    }
    const WaveDisc disc = waveDiscOf(g, position, duration);
    if (disc.squaredRadius == 0) {
        copyFromFrame(*dst, *from);
        return;
    }
    activeKernels().waveDisc(*dst, *from, *to, disc);
}

}  // namespace fadetype
