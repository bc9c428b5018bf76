// Progress on stderr while frames are rendered: "frames done/total, fps".
// On a terminal or a console it is redrawn in place at most ten times a
// second and cleared at the end; elsewhere (a log file, a pipe) it is a
// plain line each second.  Neither way writes a control sequence.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace transhost {

// Progress is shown on a terminal unless asked otherwise.
bool stderrIsTerminal();

// The bytes that redraw one line in place with a carriage return and
// spaces only: a Windows console that does not process escape codes shows
// them as text ("←[K"), and Wine's accepts the mode that asks for them yet
// shows them all the same.  A shorter line is padded to the width of the
// one before, and clear() blanks the line and returns to its start, so
// what follows starts on a clean line.  Lines are ASCII: bytes are columns.
class InPlaceLine {
public:
    std::string draw(const std::string &line);
    std::string clear();  // "" when nothing is shown
    bool shown() const { return width_ != 0; }

private:
    std::size_t width_ = 0;  // columns of the line shown
};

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
    InPlaceLine line_;
    Clock::time_point start_, lastDraw_;
};

}  // namespace transhost
