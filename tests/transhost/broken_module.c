/* A module whose answers make no sense, for the host's load checks:
 * built once with a count but no descriptors, and once without two of
 * the three exports (MISSING_EXPORTS). */
#include <stddef.h>
#include <stdint.h>

#include "test_module_export.h"

EXPORT const char *GetTransType(void) { return "broken"; }

#ifndef MISSING_EXPORTS
EXPORT int32_t GetTransCount(void) { return 3; }
EXPORT void *GetTransInfo(int32_t index) {
    (void)index;
    return NULL;
}
#endif
