// What the render and preview commands share: the choice of threads and
// progress, and the one-line summary after a render.
#pragma once

#include <string>

#include "commands/commands.h"

namespace transhost {

bool resolveProgress(ProgressChoice choice);
std::string baseName(const std::string &path);
void printSummary(const Transition &t, const ClipPair &pair, const RenderStats &stats, const std::string &output);
unsigned threadsOrDefault(unsigned threads);

}  // namespace transhost
