#include "render/progress.h"

#include <cstdio>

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

void ProgressMeter::frameDone() {
    ++done_;
    if (!show_) return;
    const Clock::time_point now = Clock::now();
    if (!inPlace_) {
        if (now - lastDraw_ < std::chrono::seconds(1)) return;
        lastDraw_ = now;
        std::fprintf(stderr, "transhost: %lld/%lld frames, %.1f fps\n", static_cast<long long>(done_),
                     static_cast<long long>(total_), framesPerSecond());
        return;
    }
    if (done_ != total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::fprintf(stderr, "\rtranshost: %lld/%lld frames, %.1f fps ", static_cast<long long>(done_),
                 static_cast<long long>(total_), framesPerSecond());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressMeter::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace transhost
