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
    if (done_ != total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    // Spaces, not an erase sequence, cover what a longer line before left:
    // a Windows console that does not process escape codes shows them as
    // text (and Wine's accepts the mode that asks for them, yet shows them).
    // The line is ASCII, so its bytes are its columns.
    std::string line = lineText();
    const std::size_t width = line.size();
    if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
    hostkit::writeText(stderr, "\r" + line);
    std::fflush(stderr);
    drawnWidth_ = width;
}

void ProgressMeter::finish() {
    if (drawnWidth_ == 0) return;
    hostkit::writeText(stderr, "\r" + std::string(drawnWidth_, ' ') + "\r");
    std::fflush(stderr);
    drawnWidth_ = 0;
}

}  // namespace transhost
