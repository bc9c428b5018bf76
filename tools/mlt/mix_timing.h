// One frame of a transition as the module renders it, apart from where it
// comes from (mlt_timing.h reads it from MLT).
#pragma once

#include <cstdint>

#include <fadetype/fadetype.h>

#include "hostkit/transition_timing.h"

namespace mltfadetype {

// Frame `frame` of a transition of `frames` frames lasting `duration`.
struct MixTiming {
    int64_t frame;
    int64_t frames;
    double duration;

    // The record of frame k of the same transition, by the timing rule of
    // `transhost render`.
    TransParams paramsOf(int64_t k) const {
        TransParams params{};
        params.duration = duration;
        params.position = hostkit::framePosition(duration, k, frames);
        return params;
    }
    TransParams params() const { return paramsOf(frame); }
};

}  // namespace mltfadetype
