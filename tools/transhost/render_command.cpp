/*
 * Runs the two render commands: one streams the rendered frames of a transition to a Y4M file, the
 * other collects chosen frames into a labelled PNG sheet. Both open the module, look up the
 * transition, pair the clips and pass renderPair a callback that takes each picture. The preview
 * also passes a predicate naming the frames it wants. Output is finished only after renderPair
 * returns, so an exception from it skips the commit or the PNG.
 */
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "contact_sheet.h"
#include "failure.h"
#include "output_file.h"
#include "png_output.h"
#include "progress.h"

namespace transhost {
namespace {

bool resolveProgress(ProgressChoice choice) {
    return choice == ProgressChoice::Show || (choice == ProgressChoice::Auto && stderrIsTerminal());
}

// Splits at either kind of slash; a path without one comes back whole, and one ending in a slash
// gives an empty name.
std::string baseName(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void printSummary(const Transition &t, const ClipPair &pair, const RenderStats &stats, const std::string &output) {
    std::fprintf(stderr, "transhost: %s: %lld frames of %dx%d in %.2f s (%.1f fps, %u thread%s) -> %s\n",
                 t.name.c_str(), static_cast<long long>(stats.frames), pair.outputHeader.size.width,
                 pair.outputHeader.size.height, stats.seconds, stats.framesPerSecond, stats.threads,
                 stats.threads == 1 ? "" : "s", output.c_str());
}

// Zero threads means the default count.
unsigned threadsOrDefault(unsigned threads) { return threads ? threads : defaultThreadCount(); }

}  // namespace

// Needs at least one frame, since the upper bound frames - 1 must not fall below 0.
int64_t frameAtFraction(double at, int64_t frames) {
    // Adding 0.5 before the truncating cast rounds to the nearest frame: with 10 frames, 0.52
    // gives 4.68 + 0.5 = 5.18, so frame 5.
    const double k = std::clamp(at, 0.0, 1.0) * static_cast<double>(frames - 1) + 0.5;
    return std::clamp<int64_t>(static_cast<int64_t>(k), 0, frames - 1);
}

int runRender(const RenderOptions &o) {
    const ModuleSession session(o.module);
    const Transition &transition = session.transition(o.transition);
    ClipPair pair(o.from, o.to, o.timing);
    OutputFile out(o.output);
    const Y4mWriter writer(out.sink(), pair.outputHeader);
    writer.writeHeader();
    // The callback ignores the frame number because Y4M frames carry none: their order in the
    // stream is the order of delivery.
    const RenderStats stats = renderPair(transition, pair, threadsOrDefault(o.threads), resolveProgress(o.progress),
                                         [&](int64_t, const Picture &picture) { writer.writeFrame(picture); });
    out.commit();
    printSummary(transition, pair, stats, out.name());
    return 0;
}

int runPreview(const PreviewOptions &o) {
    requirePngOutput(o.output);  // before any work
    const ModuleSession session(o.module);
    const Transition &transition = session.transition(o.transition);
    ClipPair pair(o.from, o.to, o.timing);
    std::vector<int64_t> cellFrames;
    // Order and duplicates are kept, so cell i always belongs to o.at[i].
    for (const double at : o.at) cellFrames.push_back(frameAtFraction(at, pair.frames));
    const std::string title = transition.name + ": " + baseName(pair.from->name()) + " to " +
                              baseName(pair.to->name()) + ", " + std::to_string(pair.frames) + " frames";
    ContactSheet sheet(title, pair.outputHeader.size, static_cast<int>(cellFrames.size()));
    auto wanted = [&](int64_t k) { return std::find(cellFrames.begin(), cellFrames.end(), k) != cellFrames.end(); };
    const RenderStats stats = renderPair(transition, pair, threadsOrDefault(o.threads), false,
                                         [&](int64_t k, const Picture &picture) {
                                             // No early exit after a match: nearby fractions can
                                             // land on the same frame (0.5 and 0.52 of 10 frames
                                             // both give 5), and each needs its cell filled from
                                             // this one delivery.
                                             for (std::size_t i = 0; i < cellFrames.size(); ++i) {
                                                 if (cellFrames[i] != k) continue;
                                                 char label[64];
                                                 // The label shows the fraction as requested, before
                                                 // clamping: 1.5 of 10 frames reads "1.5: frame 9".
                                                 std::snprintf(label, sizeof label, "%.3g: frame %lld", o.at[i],
                                                               static_cast<long long>(k));
                                                 sheet.setCell(static_cast<int>(i), picture, label);
                                             }
                                         },
                                         wanted);
    writePng(sheet.image(), o.output);
    printSummary(transition, pair, stats, o.output);
    return 0;
}

}  // namespace transhost
