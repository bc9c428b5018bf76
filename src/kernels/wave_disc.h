// The disc of "Wave": the values of one render call that the blending walk
// needs, and the weight of a sample as a function of its squared distance
// from the centre.  Every fast path computes exactly this weight.
#pragma once

#include <cmath>
#include <cstdint>

#include <fadetype/fadetype.h>

#include "transitions/time_math.h"

namespace fadetype {

struct WaveDisc {
    int32_t cx;  // centre column: width / 2
    int32_t cy;  // centre row: height / 2
    // The walk covers rows firstRow..cy and columns firstColumn..cx, the
    // quadrant towards row 0 and column 0; it is empty when firstRow > cy
    // or firstColumn > cx.
    int32_t firstRow;
    int32_t firstColumn;
    // Samples with a squared distance below this lie inside the disc.  Held
    // in 64 bits so that radii whose square passes 2^31 stay exact.
    int64_t squaredRadius;
    double phase;
    double wavenumber;
    double gain;
};

// The from-frame's share (0..255) of a sample inside the disc.  A value that
// is not a finite number gives 0.
inline int32_t waveWeight(const WaveDisc &disc, int64_t squaredDistance) {
    const double distance = std::sqrt(static_cast<double>(squaredDistance));
    const double argument = disc.phase - disc.wavenumber * distance;
    const double value = ((1.0 - std::sin(argument)) * disc.gain) * distance + 0.5;
    return std::isfinite(value) ? truncateWeight(value) : 0;
}

// (weight * from + (255 - weight) * to) / 255, one truncating division.
inline uint8_t waveBlend(int32_t weight, uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((weight * from + (255 - weight) * to) / 255);
}

// Blends every sample of the disc in `dst` from `from` and `to`; the rest of
// `dst` is left as it is.  The frames have a width and height of at least 1.
using WaveDiscFn = void (*)(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
                            const WaveDisc &disc);

void waveDiscScalar(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc);

}  // namespace fadetype
