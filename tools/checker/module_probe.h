// The checks of a module's exports and catalogue, run inside a check child
// (a crash in GetTransInfo then ends the child, not the check).
#pragma once

#include <string>

#include "checker/child_channel.h"
#include "hostkit/module_loader.h"

namespace checker {

// Sends the export and catalogue check lines of `module` (loaded in the
// step "loading the module" before) and a transition message for every
// transition the render checks can use.
void probeModule(const hostkit::LoadedModule &module, ChildChannel &channel);

}  // namespace checker
