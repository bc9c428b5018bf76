// Speed: milliseconds per 1920x1080 frame on one thread, each transition
// over the positions of a 25-frame transition, held against the floor of
// the same machine (read two frames, write one).
#include <chrono>
#include <cstdio>
#include <vector>

#include "checker/floor_pass.h"
#include "checker/render_checks.h"

namespace transhost {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int kFramesPerTransition = 25;
constexpr double kSecondsPerMeasure = 0.2;
constexpr int kMinimumFrames = 5;

struct Frame {
    std::vector<uint8_t> bytes;
    TransFrame frame{};

    explicit Frame(uint8_t seed) : bytes(static_cast<std::size_t>(kWidth) * kHeight * 3 / 2) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 11));
        frame.planeY = bytes.data();
        frame.planeU = frame.planeY + static_cast<std::size_t>(kWidth) * kHeight;
        frame.planeV = frame.planeU + static_cast<std::size_t>(kWidth / 2) * (kHeight / 2);
        frame.width = kWidth;
        frame.height = kHeight;
        frame.pitchY = kWidth;
        frame.pitchUV = kWidth / 2;
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
};

// Mean milliseconds per call of `pass(n)` over at least kMinimumFrames
// calls and kSecondsPerMeasure, after one call to warm up.
template <class Pass>
double millisecondsPerCall(Pass pass) {
    using Clock = std::chrono::steady_clock;
    pass(0);
    const Clock::time_point start = Clock::now();
    int calls = 0;
    double seconds = 0;
    while (calls < kMinimumFrames || seconds < kSecondsPerMeasure) {
        pass(calls++);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return seconds * 1000 / calls;
}

std::string fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace

void runSpeedChecks(const std::vector<const TransInfo *> &infos, const std::vector<std::string> &names,
                    ChildChannel &channel) {
    const Frame from(1), to(2);
    Frame dst(3);
    channel.step(-1, CheckSection::Speed, "measuring the floor");
    const double floor = millisecondsPerCall([&](int) { floorPass(dst.frame, from.frame, &to.frame); });
    channel.result(CheckStatus::Info, CheckSection::Speed,
                   "floor (read 2 frames, write 1) at 1920x1080: " + fixed(floor, 3) + " ms per frame");
    for (std::size_t t = 0; t < infos.size(); ++t) {
        channel.step(-1, CheckSection::Speed, "timing " + names[t]);
        const double ms = millisecondsPerCall([&](int n) {
            TransFrame a = from.frame, b = to.frame;
            TransParams params{};
            params.duration = kFramesPerTransition - 1;
            params.position = n % kFramesPerTransition;
            channel.callStarted();  // the time limit is per call, not per measurement
            infos[t]->proc(&dst.frame, &a, &b, &params);
        });
        channel.result(CheckStatus::Pass, CheckSection::Speed,
                       names[t] + ": " + fixed(ms, 3) + " ms per 1920x1080 frame on one thread (" +
                           fixed(ms / floor, 1) + "x the floor)");
    }
}

}  // namespace transhost
