/*
 * Counts finished frames and reports them on stderr, either redrawn in place or as separate lines,
 * when enough time has passed since the last report. The state has no lock, so one thread has to
 * make the calls, with finish as the last.
 */
#include "render/progress.h"

#include <cstdio>

#include "hostkit/system_text.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace transhost {

bool stderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

// lastDraw_ copies start_, which must therefore stay declared before it. The first report waits a
// full interval from here.
ProgressMeter::ProgressMeter(int64_t total, bool show)
    : total_(total), show_(show), inPlace_(show && stderrIsTerminal()), start_(Clock::now()), lastDraw_(start_) {}

double ProgressMeter::seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

double ProgressMeter::framesPerSecond() const {
    const double s = seconds();
    return s > 0 ? static_cast<double>(done_) / s : 0.0;
}

std::string ProgressMeter::lineText() const {
    char text[96];
    std::snprintf(text, sizeof text, "transhost: %lld/%lld %s, %.1f fps", static_cast<long long>(done_),
                  static_cast<long long>(total_), total_ == 1 ? "frame" : "frames", framesPerSecond());
    return text;
}

std::string InPlaceLine::draw(const std::string &line) {
    std::string bytes = "\r" + line;
    if (line.size() < width_) bytes.append(width_ - line.size(), ' ');
    // Keeps the width without the padding: after 40 columns, a line of 38 gets two spaces and
    // leaves 38 here.
    width_ = line.size();
    return bytes;
}

std::string InPlaceLine::clear() {
    if (width_ == 0) return "";
    std::string bytes = "\r" + std::string(width_, ' ') + "\r";
    width_ = 0;
    return bytes;
}

void ProgressMeter::frameDone() {
    ++done_;
    if (!show_) return;
    const Clock::time_point now = Clock::now();
    if (!inPlace_) {
        if (now - lastDraw_ < std::chrono::seconds(1)) return;
        lastDraw_ = now;
        hostkit::writeText(stderr, lineText() + "\n");
        return;
    }
    // The last frame is drawn however recent the previous redraw was.
    if (done_ != total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    hostkit::writeText(stderr, line_.draw(lineText()));
    std::fflush(stderr);
}

void ProgressMeter::finish() {
    // Nothing was drawn in place, or it is already cleared, so a second call writes nothing.
    if (!line_.shown()) return;
    hostkit::writeText(stderr, line_.clear());
    std::fflush(stderr);
}

}  // namespace transhost
