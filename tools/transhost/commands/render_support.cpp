#include "commands/render_support.h"

#include <algorithm>
#include <cstdio>

#include "render/progress.h"

namespace transhost {

bool resolveProgress(ProgressChoice choice) {
    return choice == ProgressChoice::Show || (choice == ProgressChoice::Auto && stderrIsTerminal());
}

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

unsigned threadsOrDefault(unsigned threads) { return threads ? threads : defaultThreadCount(); }

int64_t frameAtFraction(double at, int64_t frames) {
    const double k = std::clamp(at, 0.0, 1.0) * static_cast<double>(frames - 1) + 0.5;
    return std::clamp<int64_t>(static_cast<int64_t>(k), 0, frames - 1);
}

}  // namespace transhost
