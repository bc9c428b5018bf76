// The MLT video transition that renders one catalogue entry between the
// A-track frame and the B-track frame.
#pragma once

#include <framework/mlt.h>

namespace mltfadetype {

struct MltTransition;

// A new transition service for `transition`, or null when MLT has no
// memory for one.  `inOrder`: it renders in frame order on a thread of
// its own (ordered_renderer.h).
mlt_transition newMixTransition(const MltTransition &transition, bool inOrder);

}  // namespace mltfadetype
