#include <cstdio>

#include "commands/commands.h"
#include "commands/render_support.h"
#include "image/contact_sheet.h"
#include "image/png_output.h"

namespace transhost {

int runPreview(const PreviewOptions &o) {
    requirePngOutput(o.output);  // before any work
    const ModuleSession session(o.module);
    const Transition &transition = session.transition(o.transition);
    ClipPair pair(o.from, o.to, o.timing);
    std::vector<int64_t> cellFrames;
    for (const double at : o.at) cellFrames.push_back(frameAtFraction(at, pair.frames));
    const std::string title = transition.name + ": " + baseName(pair.from->name()) + " to " +
                              baseName(pair.to->name()) + ", " + std::to_string(pair.frames) + " frames";
    ContactSheet sheet(title, pair.outputHeader.size, static_cast<int>(cellFrames.size()));
    const RenderStats stats = renderPair(transition, pair, threadsOrDefault(o.threads), false,
                                         [&](int64_t k, const Picture &picture) {
                                             for (std::size_t i = 0; i < cellFrames.size(); ++i) {
                                                 if (cellFrames[i] != k) continue;
                                                 char label[64];
                                                 std::snprintf(label, sizeof label, "%.3g: frame %lld", o.at[i],
                                                               static_cast<long long>(k));
                                                 sheet.setCell(static_cast<int>(i), picture, label);
                                             }
                                         },
                                         cellFrames);
    writePng(sheet.image(), o.output);
    printSummary(transition, pair, stats, o.output);
    return 0;
}

}  // namespace transhost
