// Whether a transition's pictures depend on what the rendering thread did
// before: such a transition must be rendered in frame order on a thread of
// its own to give the same bytes on every render (ordered_renderer.h).
#pragma once

#include <fadetype/fadetype.h>

namespace mltfadetype {

// Renders one small frame twice on a new thread and compares the two
// pictures: true when they differ, or when no thread can be started to
// find out (ordering is the safe choice).
bool dependsOnThreadHistory(TransProc proc);

}  // namespace mltfadetype
