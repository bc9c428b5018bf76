// The render checks of one transition, run inside a check child: the
// safety and output cases on guard pages, then the determinism and memory
// checks, and (in a child of its own) the speed against the machine's
// floor.  Every call of the module is watched for the host state it leaves.
#pragma once

#include <string>
#include <vector>

#include <fadetype/fadetype.h>

#include "guard/fenced_picture.h"

#include "checker/child_channel.h"

namespace checker {

// The safety cases from `firstCase` on (a step message before each, a
// finding message for each finding); then, when `thenDeterminism` is set
// and no case within the contract gave a finding, the stack, determinism
// and memory checks; then the host state the calls left.
void runRenderChecks(const TransInfo &info, const std::string &name, int firstCase, bool thenDeterminism,
                     ChildChannel &channel);

// The very first calls of a fresh process, made by several threads
// released together (the step named kFirstCallsStep, section determinism).
void runFirstCallsAtOnce(const TransInfo &info, const std::string &name, ChildChannel &channel);
constexpr const char *kFirstCallsStep = "the first calls, made by threads at once with 256 KiB stacks";

// The deepest stack a call uses at the large sizes (section safety).
void runStackChecks(const TransInfo &info, const std::string &name, ChildChannel &channel);

void runDeterminismChecks(const TransInfo &info, const std::string &name, ChildChannel &channel);

// Memory kept from one call to the next.
void runMemoryCheck(const TransInfo &info, const std::string &name, ChildChannel &channel);

// The floor, then ms per frame at 1920x1080 for each transition given.
void runSpeedChecks(const std::vector<const TransInfo *> &infos, const std::vector<std::string> &names,
                    ChildChannel &channel);

}  // namespace checker
