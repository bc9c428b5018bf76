// The row walk of the "Wave" disc: one call's disc and planes as plain
// pointers and numbers, in the form the SSE2 and AVX2 walks take.
#pragma once

#include <cstdint>
#include <optional>

#include "kernels/wave_disc.h"

namespace fadetype {

// Every squared distance of the walk lies below 2^31.
struct WaveJob : WavePlanes {
    int32_t cx, cy;
    int32_t maxDx, maxDy;   // the walk's reach from the centre column and row
    int32_t squaredRadius;  // limited to just past the walk's largest squared distance
    bool zeroWeights;       // a gain under which every weight is 0
    bool copyAround;        // the walk copies the from-frame around the disc itself
    double phase, wavenumber, gain;
    const WaveDisc *disc;  // for the exact weight where the fast one may be off

    // Single-precision lanes, where their error bound allows them: the
    // sine argument in turns of pi, phase / pi - (wavenumber / pi) *
    // distance, with the phase's whole turns taken out beforehand.
    bool singleLanes;
    float phaseFraction;   // phase / pi less its nearest integer
    int32_t phaseParity;   // 1 when that integer is odd: the sine's sign flips
    float wavenumberOverPi;
    float singleGain;
    float singleMargin;  // a value this close to a truncation step gets the exact weight
};

// The job of a disc whose walk is not empty, on planes whose rows lie one
// after the other and whose destination planes overlap no other plane
// (or are the very same plane as a source); nothing where the disc's
// numbers lie outside the walk's error bounds.  With `copyAround` the walk
// also writes the from-frame around the disc; else the caller has put it
// in place.  `disc` must outlive the job.
std::optional<WaveJob> waveRowJob(const WavePlanes &planes, const WaveDisc &disc, bool copyAround);

using WaveRowsFn = void (*)(const WaveJob &job);
void waveRowsSse2(const WaveJob &job);
void waveRowsAvx2(const WaveJob &job);

// The walks' blend of a row segment, (w * from + (255 - w) * to) / 255 per
// sample, with sample i weighted by weights[i] (forward) or weights[-i]
// (backward).  Reached from the tests, which check them on every sample pair
// and weight.
using WaveSegmentFn = void (*)(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights,
                               int32_t count);
void waveForwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);
void waveBackwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);
void waveForwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);
void waveBackwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);

}  // namespace fadetype
