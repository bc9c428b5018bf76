// The disc of "Wave": the values of one render call that the blending walk
// needs, and the weight of a sample as a function of its squared distance
// from the centre.  Every fast path computes exactly this weight.
#pragma once

#include <cstdint>

#include <fadetype/fadetype.h>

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
// is not a finite number gives 0.  Out of line, so that every kernel,
// whatever its instruction set, calls this one definition.
int32_t waveWeight(const WaveDisc &disc, int64_t squaredDistance);

// Makes `dst` a copy of the from-frame: whole planes of rows * pitch bytes,
// row ends included, where the rows lie one after the other; else the
// samples of each row.
void copyFromFrame(const TransFrame &dst, const TransFrame &from);

// Makes `dst` the from-frame with every sample of the disc blended from
// `from` and `to`.  The frames have a width and height of at least 1.
using WaveDiscFn = void (*)(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
                            const WaveDisc &disc);

// The definition, and the fast walks, which fall back on it wherever their
// conditions don't hold.
void waveDiscScalar(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc);
void waveDiscSse2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc);
void waveDiscAvx2(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const WaveDisc &disc);

}  // namespace fadetype
