// Which frame of which transition length MLT asks for, as the timing
// record the module renders.
#pragma once

#include <framework/mlt.h>

#include "mix_timing.h"

namespace mltfadetype {

// Frame k of a transition of N frames renders at duration * k / (N - 1)
// (0 when N is 1), duration being N frames at the profile's frame rate in
// seconds: the rule of `transhost render`.  N is the transition's in/out
// length and k the frame's place after the in point.  A transition without
// an out point takes N and k from the clip the A frame comes from (its
// producer's in/out length, the frame's place after the transition's in
// point), as MLT's own transitions do; k is kept within 0..N-1.
MixTiming mixTiming(mlt_transition transition, mlt_frame aFrame);

}  // namespace mltfadetype
