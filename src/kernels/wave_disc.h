// The disc of "Wave": the values of one render call that the blending walk
// needs, the planes it blends, and the weight of a sample as a function of
// its squared distance from the centre.  Every fast path computes exactly
// this weight.
#pragma once

#include <cstdint>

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

// The three frames' planes Y, U, V as plain pointers; one pitch per plane
// serves all three frames.
struct WavePlanes {
    uint8_t *dst[3];
    const uint8_t *from[3];
    const uint8_t *to[3];
    int32_t pitch[3];
    int32_t width, height;
};

// The from-frame's share (0..255) of a sample inside the disc.  A value that
// is not a finite number gives 0.  Out of line, so that every kernel,
// whatever its instruction set, calls this one definition.
int32_t waveWeight(const WaveDisc &disc, int64_t squaredDistance);

// The definition: blends every sample of the disc from `from` and `to`
// into `dst`, one weight per sample of the quadrant handed on to its
// mirrors inside the picture, and writes nothing else.  The picture has a
// width and height of at least 1.
void waveDiscScalar(const WavePlanes &planes, const WaveDisc &disc);

}  // namespace fadetype
