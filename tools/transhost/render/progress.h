// Progress on stderr while frames are rendered: "frames done/total, fps".
// On a terminal it is redrawn in place at most ten times a second and
// cleared at the end; elsewhere (a log file, a pipe) it is a plain line
// each second, with no control sequences.
#pragma once

#include <chrono>
#include <cstdint>

namespace transhost {

// Progress is shown on a terminal unless asked otherwise.
bool stderrIsTerminal();

class ProgressMeter {
public:
    ProgressMeter(int64_t total, bool show);
    void frameDone();
    void finish();

    int64_t done() const { return done_; }
    double seconds() const;
    double framesPerSecond() const;

private:
    using Clock = std::chrono::steady_clock;
    int64_t total_, done_ = 0;
    bool show_, inPlace_, drawn_ = false;
    Clock::time_point start_, lastDraw_;
};

}  // namespace transhost
