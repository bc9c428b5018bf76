/*
 * Builds the service table from a module's catalogue, finds services in it by name, and remembers
 * for each whether it needs ordered rendering.
 */
#include "registry.h"

#include <cstring>

#include "history_probe.h"

namespace mltfadetype {

const MltTransition *Registry::find(const char *service) const {
    for (const MltTransition &t : transitions)
        if (service && t.service == service) return &t;
    return nullptr;
}

bool Registry::rendersInOrder(const MltTransition &transition) const {
    // The place comes from pointer subtraction, so `transition` has to be an element of
    // `transitions` itself; a copy would give a meaningless index.
    const std::size_t place = static_cast<std::size_t>(&transition - transitions.data());
    std::lock_guard lock(probeMutex_);
    if (probed_.size() != transitions.size()) probed_.resize(transitions.size());
    // The probe runs with the lock held, so simultaneous first asks lead to one probe and the
    // others wait for its answer.
    if (!probed_[place]) probed_[place] = dependsOnThreadHistory(transition.entry.proc);
    return *probed_[place];
}

std::unique_ptr<Registry> loadRegistry(const std::string &path, std::string &error, std::vector<std::string> &skipped) {
    auto registry = std::make_unique<Registry>();
    registry->module = std::make_unique<hostkit::LoadedModule>(path);
    if (!hostkit::readCatalogue(*registry->module, registry->catalogue, error)) return nullptr;
    for (const hostkit::Transition &t : registry->catalogue.transitions) {
        std::string service = hostkit::serviceName(t.name);
        if (registry->find(service.c_str())) {
            skipped.push_back(t.name);
            continue;
        }
        registry->transitions.push_back({std::move(service), t});
    }
    return registry;
}

}  // namespace mltfadetype
