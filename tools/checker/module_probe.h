// The checks of a module's exports and catalogue, run inside a check child
// (a crash in GetTransInfo then ends the child, not the check).
#pragma once

#include <string>

#include "checker/child_channel.h"

namespace transhost {

// Sends the export and catalogue check lines, a T message for every
// transition the render checks can use, then D.
void probeModule(const std::string &modulePath, ChildChannel &channel);

}  // namespace transhost
