// The hidden `transhost check-child CHANNEL STAGE MODULE ...` command: one
// part of `transhost check`, run in a process of its own so that a module
// that crashes or hangs ends that process only.
//   probe  MODULE                       exports and catalogue
//   render MODULE INDEX FIRST 0|1       safety cases from FIRST, then determinism if 1
//   speed  MODULE INDEX[,INDEX...]      the floor, then each transition's speed
#pragma once

#include <string>
#include <vector>

namespace checker {

// The exit code of the child: 0 once everything asked for was sent, 2 for
// arguments it cannot use.
int runCheckChildCommand(const std::vector<std::string> &arguments);

}  // namespace checker
