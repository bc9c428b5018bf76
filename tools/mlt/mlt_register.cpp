// The MLT module's entry point: MLT calls mlt_register once for each
// repository it builds (at mlt_factory_init), before any service is made.
#include <framework/mlt.h>

#include <string>
#include <vector>

#include "metadata.h"
#include "mix_transition.h"
#include "module_location.h"
#include "registry.h"

namespace mltfadetype {
namespace {

// The loaded module and its catalogue.  Never freed: MLT may hold
// transitions, and frames that call their routines, until the process
// ends, so the module file stays loaded for as long as the process runs.
const Registry *loadedRegistry = nullptr;

void *createTransition(mlt_profile, mlt_service_type, const char *service, const void *) {
    const MltTransition *transition = loadedRegistry ? loadedRegistry->find(service) : nullptr;
    if (!transition) return nullptr;
    const bool inOrder = loadedRegistry->rendersInOrder(*transition);
    if (inOrder)
        mlt_log_verbose(nullptr,
                        "fadetype: %s renders in frame order on a thread of its own: its pictures depend on the "
                        "rendering thread's history\n",
                        transition->service.c_str());
    return newMixTransition(*transition, inOrder);
}

void registerTransitions(mlt_repository repository) {
    if (!loadedRegistry) {
        const std::string path = modulePath();
        std::string error;
        std::vector<std::string> skipped;
        auto registry = loadRegistry(path, error, skipped);
        if (!registry) {
            mlt_log_error(nullptr, "fadetype: no transitions registered: cannot use the module %s: %s\n",
                          path.c_str(), error.c_str());
            return;
        }
        for (const std::string &name : skipped)
            mlt_log_warning(nullptr, "fadetype: transition \"%s\" of %s left out: its MLT name is taken\n",
                            name.c_str(), path.c_str());
        loadedRegistry = registry.release();
    }
    for (const MltTransition &transition : loadedRegistry->transitions) {
        mlt_repository_register(repository, mlt_service_transition_type, transition.service.c_str(),
                                createTransition);
        mlt_repository_register_metadata(repository, mlt_service_transition_type, transition.service.c_str(),
                                         transitionMetadata, const_cast<MltTransition *>(&transition));
    }
}

}  // namespace
}  // namespace mltfadetype

extern "C" __attribute__((visibility("default"))) void mlt_register(mlt_repository repository) {
    mltfadetype::registerTransitions(repository);
}
