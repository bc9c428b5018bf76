// The module's static catalogue: five descriptors and the category text.
#pragma once

#include <fadetype/fadetype.h>

namespace fadetype {

inline constexpr int32_t kTransitionCount = 5;

// Writable static storage, as hosts receive non-const pointers into it; the
// module itself never writes it.
extern TransInfo transitionCatalogue[kTransitionCount];

// Initialised to "fade type" and never changed.
extern const char *categoryText;

}  // namespace fadetype
