// The tiled walk of the "Wave" disc as the dispatch hands it over: plain
// pointers and numbers, so that the kernels need no inline code of the
// frame headers.
#pragma once

#include <cstdint>

#include "kernels/wave_disc.h"

namespace fadetype {

// One call's disc in the form the tiles need: plain pointers and numbers,
// every squared distance of the walk below 2^31.
struct WaveJob {
    uint8_t *dst[3];  // planes Y, U, V
    const uint8_t *from[3];
    const uint8_t *to[3];
    int32_t pitch[3];
    int32_t width, height;
    int32_t cx, cy;
    int32_t maxDx, maxDy;   // the walk's reach from the centre column and row
    int32_t squaredRadius;  // limited to just past the walk's largest squared distance
    bool zeroWeights;       // a gain under which every weight is 0
    double phase, wavenumber, gain;
    const WaveDisc *disc;  // for the exact weight where the fast one may be off
};

using WaveTilesFn = void (*)(const WaveJob &job);
void waveTilesSse2(const WaveJob &job);
void waveTilesAvx2(const WaveJob &job);

}  // namespace fadetype
