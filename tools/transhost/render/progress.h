// Progress on stderr while frames are rendered: "frames done/total, fps".
// On a terminal or a console it is redrawn in place at most ten times a
// second and cleared at the end; elsewhere (a log file, a pipe) it is a
// plain line each second.  Neither way writes a control sequence: the line
// in place is redrawn with a carriage return and spaces only (see
// progress.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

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
    std::string lineText() const;

    int64_t total_, done_ = 0;
    bool show_, inPlace_;
    std::size_t drawnWidth_ = 0;  // columns of the line in place, 0 when none is shown
    Clock::time_point start_, lastDraw_;
};

}  // namespace transhost
