/*
 * Turns MLT's transition and A frame into a frame index, a length and a duration, with a fallback
 * where MLT gives no positive length or usable rate.
 */
#include "mlt_timing.h"

#include <algorithm>

#include "hostkit/transition_timing.h"

namespace mltfadetype {

MixTiming mixTiming(mlt_transition transition, mlt_frame aFrame) {
    int64_t frames = mlt_transition_get_length(transition);
    if (frames <= 0) {
        mlt_producer clip = mlt_frame_get_original_producer(aFrame);
        frames = clip ? mlt_producer_get_playtime(clip) : 1;
    }
    frames = std::max<int64_t>(frames, 1);
    // The length is at least 1 here, so the upper bound never falls below 0, as std::clamp
    // requires; position 60 of 50 frames becomes 49.
    const int64_t k = std::clamp<int64_t>(mlt_transition_get_position(transition, aFrame), 0, frames - 1);

    // Without a usable frame rate the unit is one frame.
    int64_t rateNum = 1, rateDen = 1;
    if (mlt_profile profile = mlt_service_profile(MLT_TRANSITION_SERVICE(transition));
        profile && profile->frame_rate_num > 0 && profile->frame_rate_den > 0) {
        rateNum = profile->frame_rate_num;
        rateDen = profile->frame_rate_den;
    }
    return {k, frames, hostkit::durationOfFrames(frames, rateNum, rateDen)};
}

}  // namespace mltfadetype
