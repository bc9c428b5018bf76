// The row walk of the "Wave" disc: one call's disc and planes as plain
// pointers and numbers, in the form the fast walks take.
#pragma once

#include <cstdint>
#include <optional>

#include "kernels/wave_disc.h"

namespace fadetype {

// The lanes a walk computes its weights in: none under a gain that makes
// every weight 0, else single-precision lanes where their error bound
// allows them, double-precision ones otherwise.
enum class WaveLanes { None, Single, Double };

// Every squared distance of the walk lies below 2^31.
struct WaveJob : WavePlanes {
    int32_t cx, cy;
    int32_t maxDx, maxDy;   // the walk's reach from the centre column and row
    int32_t squaredRadius;  // limited to just past the walk's largest squared distance
    WaveLanes lanes;
    bool copyAround;  // the walk copies the from-frame around the disc itself
    double phase, wavenumber, gain;
    const WaveDisc *disc;  // for the exact weight where the fast one may be off

    // For the single-precision lanes: the sine argument in turns of pi,
    // phase / pi - (wavenumber / pi) * distance, with the phase's whole
    // turns taken out beforehand.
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
// in place.  `disc` must outlive the job.  (Defined with the walks, in
// kernels/x86/wave_row_job.cpp: its bounds are those of their sine.)
std::optional<WaveJob> waveRowJob(const WavePlanes &planes, const WaveDisc &disc, bool copyAround);

// A walk over the job's disc; returns the lanes that computed its weights.
using WaveRowsFn = WaveLanes (*)(const WaveJob &job);

}  // namespace fadetype
