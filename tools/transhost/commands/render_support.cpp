/*
 * Turns option values into what a render needs and reports the result afterwards. The summaries go
 * to stderr, apart from any data on stdout, and transition names pass through printableText first.
 */
#include "commands/render_support.h"

#include <algorithm>
#include <cstdio>

#include "hostkit/counted_text.h"
#include "hostkit/printable_text.h"
#include "hostkit/system_text.h"
#include "render/progress.h"

namespace transhost {

bool resolveProgress(ProgressChoice choice) {
    return choice == ProgressChoice::Show || (choice == ProgressChoice::Auto && stderrIsTerminal());
}

// Both separators count on every platform; a path that ends in one gives an empty name.
std::string baseName(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The thread figure is the threads that had a frame to render, and a rate
// is shown only where there was more than one frame to time.
void printRenderSummary(const hostkit::Transition &t, const ClipPair &pair, const RenderStats &stats, const std::string &output) {
    // With 8 threads and 3 frames the summary says 3 threads. The inner max keeps the cap at 1
    // when no frame was rendered.
    const int64_t threads = std::min<int64_t>(stats.threads, std::max<int64_t>(stats.frames, 1));
    char rate[32] = "";
    if (stats.frames > 1) std::snprintf(rate, sizeof rate, "%.1f fps, ", stats.framesPerSecond);
    hostkit::printText(stderr, "transhost: %s: %s of %s in %.2f s (%s%s) -> %s\n",
                       hostkit::printableText(t.name).c_str(),
                       hostkit::countedText(stats.frames, "frame").c_str(), pair.outputHeader.size.text().c_str(), stats.seconds,
                       rate, hostkit::countedText(threads, "thread").c_str(), output.c_str());
}

void printPreviewSummary(const hostkit::Transition &t, const ClipPair &pair, const std::vector<int64_t> &cellFrames,
                         const std::string &output) {
    std::string frames;
    for (const int64_t k : cellFrames) frames += (frames.empty() ? "" : ", ") + std::to_string(k);
    hostkit::printText(stderr, "transhost: %s: contact sheet of %s %s of %lld (%s) -> %s\n",
                       hostkit::printableText(t.name).c_str(),
                       cellFrames.size() == 1 ? "frame" : "frames", frames.c_str(), static_cast<long long>(pair.frames),
                       pair.outputHeader.size.text().c_str(), output.c_str());
}

unsigned threadsOrDefault(unsigned threads) { return threads ? threads : defaultThreadCount(); }

// Rounds to the nearest frame by adding 0.5 and truncating: 0.25 of 10 frames is 0.25 * 9 + 0.5 =
// 2.75, so frame 2, and 1.0 gives 9.5, so frame 9. There must be at least one frame, or the second
// clamp would have its upper bound below its lower one.
int64_t frameAtFraction(double at, int64_t frames) {
    const double k = std::clamp(at, 0.0, 1.0) * static_cast<double>(frames - 1) + 0.5;
    return std::clamp<int64_t>(static_cast<int64_t>(k), 0, frames - 1);
}

}  // namespace transhost
