// Speed: milliseconds per 1920x1080 frame on one thread, each transition
// over the positions of a 25-frame transition, held against the floor of
// the same machine (read two frames, write one).  A transition that takes
// longer than a frame period at 60 frames per second gets a WARN; one that
// keeps up is noted with its figures.  Only the module's calls are timed,
// not the checks around them, and a slow call is timed once rather than
// repeated, so that a slow module gets its figure within the time limit.
#include <chrono>
#include <vector>

#include "checker/floor_pass.h"
#include "checker/number_text.h"
#include "checker/host_state.h"
#include "checker/render_checks.h"
#include "hostkit/counted_text.h"

namespace checker {
namespace {

using guard::FencedPicture;
using guard::FillPattern;
using guard::FencedEnd;
using Clock = std::chrono::steady_clock;

constexpr guard::PictureShape kShape{1920, 1080, 1920, 960};
constexpr int kFramesPerTransition = 25;
constexpr double kSecondsPerMeasure = 0.2;
// The measurement's own limit in time, checks around the calls included.
constexpr double kMostSecondsPerMeasure = 1;
constexpr int kMinimumFrames = 5;
// A frame period at 60 frames per second.
constexpr double kFramePeriodMs = 1000.0 / 60;
// A first call at least this long is the figure itself.
constexpr double kSlowCallSeconds = 0.1;

struct Timing {
    double ms;
    int calls;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Mean milliseconds per call of `pass(n)`, which returns the seconds its
// timed part took: after one call to warm up (which is the figure when it
// is slow), at least kMinimumFrames calls and kSecondsPerMeasure of them
// (or kMostSecondsPerMeasure in all).
template <class Pass>
Timing timePerCall(Pass pass) {
    const double firstCall = pass(0);
    if (firstCall >= kSlowCallSeconds) return {firstCall * 1000, 1};
    const Clock::time_point start = Clock::now();
    int calls = 0;
    double seconds = 0;
    while (calls < kMinimumFrames || (seconds < kSecondsPerMeasure && secondsSince(start) < kMostSecondsPerMeasure))
        seconds += pass(++calls);
    return {seconds * 1000 / calls, calls};
}

}  // namespace

void runSpeedChecks(const std::vector<const TransInfo *> &infos, const std::vector<std::string> &names,
                    ChildChannel &channel) {
    FencedPicture from(kShape, FencedEnd::End), to(kShape, FencedEnd::End), dst(kShape, FencedEnd::End);
    from.fill(FillPattern{1});
    to.fill(FillPattern{2});
    dst.fill(FillPattern{3});
    const TransFrame fromFrame = from.frame(), toFrame = to.frame(), dstFrame = dst.frame();
    channel.step(-1, CheckSection::Speed, "measuring the floor");
    const Timing floor = timePerCall([&](int) {
        const Clock::time_point start = Clock::now();
        floorPass(dstFrame, fromFrame, &toFrame);
        return secondsSince(start);
    });
    channel.result(CheckStatus::Info, CheckSection::Speed,
                   "floor (read 2 frames, write 1) at 1920x1080: " + fixedText(floor.ms, 3) + " ms per frame");
    for (std::size_t t = 0; t < infos.size(); ++t) {
        channel.step(-1, CheckSection::Speed, "timing " + names[t]);
        const Timing timing = timePerCall([&](int n) {
            TransFrame d = dstFrame, a = fromFrame, b = toFrame;
            TransParams params{};
            params.duration = kFramesPerTransition - 1;
            params.position = n % kFramesPerTransition;
            channel.callStarted();
            const Clock::time_point start = Clock::now();
            infos[t]->proc(&d, &a, &b, &params);
            const double seconds = secondsSince(start);
            channel.callEnded();
            return seconds;
        });
        const std::string figures = fixedText(timing.ms, 3) + " ms per 1920x1080 frame on one thread (" +
                                    fixedText(timing.ms / floor.ms, 1) + "x the floor, " +
                                    hostkit::countedText(timing.calls, "call") + ")";
        if (timing.ms > kFramePeriodMs)
            channel.result(CheckStatus::Warn, CheckSection::Speed,
                           names[t] + ": " + figures + ": slower than a frame period at 60 fps (" +
                               fixedText(kFramePeriodMs, 1) + " ms)");
        else
            channel.result(CheckStatus::Info, CheckSection::Speed,
                           names[t] + ": " + figures + ": keeps up with 60 fps (" + fixedText(kFramePeriodMs, 1) +
                               " ms a frame)");
        reportHostState(channel, names[t] + ", timed at 1920x1080");
    }
}

}  // namespace checker
