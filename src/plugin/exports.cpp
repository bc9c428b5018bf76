// The module's only exports.  They hold no state and take no lock.
#include <fadetype/fadetype.h>

#include "plugin/catalogue.h"

extern "C" {

FADETYPE_EXPORT const char *FADETYPE_CALL GetTransType(void) { return fadetype::categoryText; }

FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) { return fadetype::kTransitionCount; }

FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
    if (index < 0) return nullptr;
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(fadetype::kTransitionCount)) return nullptr;
    return fadetype::transitionCatalogue + index;
}

}  // extern "C"
