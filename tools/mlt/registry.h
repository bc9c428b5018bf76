// The transitions the MLT module offers: one MLT service per entry of the
// loaded module's catalogue, named "fadetype." plus the display name in
// lower case.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/module_catalogue.h"
#include "hostkit/module_loader.h"

namespace mltfadetype {

struct MltTransition {
    std::string service;  // the MLT service name
    hostkit::Transition entry;
};

struct Registry {
    std::unique_ptr<hostkit::LoadedModule> module;
    hostkit::ModuleCatalogue catalogue;
    std::vector<MltTransition> transitions;

    const MltTransition *find(const char *service) const;

    // Whether the pictures of `transition` (one of `transitions`) depend on
    // the rendering thread's history, so that MLT must render it in frame
    // order on a thread of its own (ordered_renderer.h).  Probed on the
    // first ask, when the transition is first used, and not at
    // registration: a probe renders, and a render may have effects beyond
    // its picture (Drop_bounce's trace line).
    bool rendersInOrder(const MltTransition &transition) const;

private:
    mutable std::mutex probeMutex_;
    mutable std::vector<std::optional<bool>> probed_;  // by place in `transitions`
};

// Loads the module at `path` and reads its catalogue; null with `error`
// set when the module cannot be loaded or its catalogue makes no sense.
// Entries whose service name repeats an earlier one's are left out and
// named in `skipped`.
std::unique_ptr<Registry> loadRegistry(const std::string &path, std::string &error, std::vector<std::string> &skipped);

}  // namespace mltfadetype
