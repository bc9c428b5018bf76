// Which module file of the C ABI the MLT module loads its transitions from.
#pragma once

#include <string>

namespace mltfadetype {

// $FADETYPE_MODULE when it is set and not empty (not in set-user-ID or
// set-group-ID programs, where the environment is not the user's to
// trust); else the fadetype module in the folder of this MLT module's
// file, symbolic links resolved; else the installed fadetype module, first
// where it lies from this file as installed, then at its configured path.
std::string modulePath();

}  // namespace mltfadetype
