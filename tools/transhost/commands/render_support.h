// What the render and preview commands share: the choice of threads and
// progress, and the one-line summary after a render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace transhost {

bool resolveProgress(ProgressChoice choice);
std::string baseName(const std::string &path);
void printRenderSummary(const hostkit::Transition &t, const ClipPair &pair, const RenderStats &stats, const std::string &output);
void printPreviewSummary(const hostkit::Transition &t, const ClipPair &pair, const std::vector<int64_t> &cellFrames,
                         const std::string &output);
unsigned threadsOrDefault(unsigned threads);

}  // namespace transhost
