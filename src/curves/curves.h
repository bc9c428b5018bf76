// Timing curves: pure functions that reshape a point t within a span d into
// an eased point in the same units.  Every operation is IEEE double
// arithmetic in the order written in curves.cpp, so results are bit-exact
// on every target (the sine is the platform's own).  None of them clamps
// its input or result, and none checks d: a span of 0 gives the
// infinities or NaNs that the divisions produce.
#pragma once

namespace fadetype {

// t minus one period of a sine swing: t - d * sin(2 pi t / d) / (2 pi).
// S-shaped on 0..d with slope 0 at both ends; exactly 0 at t = 0 (d != 0).
double SineEase(double t, double d);

// The cubic smooth step scaled to the span: x^2 (3d - 2x) / d^2.  Exactly 0
// at x = 0 (d != 0); unclamped outside 0..d (0 at 1.5d, d at -0.5d).
double CubicEase(double x, double d);

// A fall that lands at d and bounces twice (breakpoints at 2/5 and 4/5 of
// d), then the identity from d - 0.01 on; below 0 the fall's parabola
// mirrored.  A NaN t fails every test and comes back unchanged.
double BounceEase(double t, double d);

}  // namespace fadetype
