// MLT's description of one transition, built at registration instead of
// read from a YAML file, since the catalogue is only known once the module
// is loaded.
#pragma once

#include <framework/mlt.h>

namespace mltfadetype {

// An mlt_metadata_callback; `data` is the MltTransition.  The repository
// owns and caches the properties it returns.
mlt_properties transitionMetadata(mlt_service_type type, const char *service, void *data);

}  // namespace mltfadetype
