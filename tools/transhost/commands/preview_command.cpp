/*
 * Makes a preview of one transition: a path that isWebpPath accepts goes to runAnimationPreview,
 * any other becomes a PNG contact sheet. For the sheet, each requested fraction becomes a frame
 * number, and the callback given to renderPair copies each picture into the cells that asked for
 * it. The PNG is encoded after the render, and writePng commits it.
 */
#include <cstdio>

#include "commands/commands.h"
#include "commands/render_support.h"
#include "hostkit/counted_text.h"
#include "image/contact_sheet.h"
#include "image/png_output.h"
#include "image/webp_output.h"

namespace transhost {

int runPreview(const PreviewOptions &o) {
    if (isWebpPath(o.output)) return runAnimationPreview(o);
    const ModuleSession session(o.module);
    const hostkit::Transition &transition = session.transition(o.transition);
    OutputFile out(o.output, {o.from, o.to});
    ClipPair pair(o.from, o.to, o.timing);
    std::vector<int64_t> cellFrames;
    // Keeps the order of o.at, so one index i stands for the fraction, its frame and its cell.
    for (const double at : o.at) cellFrames.push_back(frameAtFraction(at, pair.frames));
    const std::string title = transition.name + ": " + baseName(pair.from->name()) + " to " +
                              baseName(pair.to->name()) + ", " + hostkit::countedText(pair.frames, "frame");
    ContactSheet sheet(title, pair.outputHeader.size, static_cast<int>(cellFrames.size()));
    renderPair(transition, pair, threadsOrDefault(o.threads), false,
                                         [&](int64_t k, const Picture &picture) {
                                             // The loop goes on after a match because two
                                             // fractions can round to one frame: with 10 frames,
                                             // 0.5 and 0.51 both give frame 5, and both cells need
                                             // it.
                                             for (std::size_t i = 0; i < cellFrames.size(); ++i) {
                                                 if (cellFrames[i] != k) continue;
                                                 char label[64];
                                                 std::snprintf(label, sizeof label, "%.3g: frame %lld", o.at[i],
                                                               static_cast<long long>(k));
                                                 sheet.setCell(static_cast<int>(i), picture, label);
                                             }
                                         },
                                         cellFrames);
    writePng(sheet.image(), out);
    printPreviewSummary(transition, pair, cellFrames, out.name());
    return 0;
}

}  // namespace transhost
