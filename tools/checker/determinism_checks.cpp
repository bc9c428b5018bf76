// Determinism: a render depends on its inputs and on the thread that calls
// it alone.  The same call on two fresh threads gives the same bytes, and
// threads rendering at once (each into its own destination, with its own
// timing record) give what the same threads give one after another.
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "checker/render_checks.h"

namespace transhost {
namespace {

constexpr int32_t kWidth = 97, kHeight = 61, kPitchY = 112, kPitchUV = 56;
constexpr double kDuration = 25;
constexpr double kPositions[] = {0, 6.25, 12.5, 18.75, 25};
constexpr int kPositionCount = static_cast<int>(std::size(kPositions));
constexpr int kThreads = 4;

// A picture in ordinary memory: one buffer, planes one after another.
struct Picture {
    std::vector<uint8_t> bytes;
    TransFrame frame{};

    explicit Picture(uint32_t seed) : bytes(static_cast<std::size_t>(kPitchY) * kHeight + 2u * kPitchUV * ((kHeight + 1) / 2)) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 7 + (i / kPitchY) * 3) ^ (seed * 0x9Du + (i * 2654435761u >> 24)));
        frame.planeY = bytes.data();
        frame.planeU = frame.planeY + static_cast<std::size_t>(kPitchY) * kHeight;
        frame.planeV = frame.planeU + static_cast<std::size_t>(kPitchUV) * ((kHeight + 1) / 2);
        frame.width = kWidth;
        frame.height = kHeight;
        frame.pitchY = kPitchY;
        frame.pitchUV = kPitchUV;
    }
    Picture(const Picture &) = delete;  // the frame points into the bytes
    Picture &operator=(const Picture &) = delete;
};

struct Rendered {
    std::vector<uint8_t> bytes;
    double positionAfter = 0;
};

// Renders `positions` in order on the calling thread.
std::vector<Rendered> renderSequence(const TransInfo &info, const Picture &from, const Picture &to,
                                     const std::vector<double> &positions) {
    std::vector<Rendered> out;
    for (const double position : positions) {
        Picture dst(0);
        TransFrame a = from.frame, b = to.frame;
        TransParams params{};
        params.duration = kDuration;
        params.position = position;
        info.proc(&dst.frame, &a, &b, &params);
        out.push_back({dst.bytes, params.position});
    }
    return out;
}

// Holds threads until all have arrived, so that their renders overlap.
// (A mutex and condition variable: a std::latch wait was seen to hang in
// the MinGW build under Wine.)
class StartGate {
public:
    explicit StartGate(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) opened_.notify_all();
        opened_.wait(lock, [&] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int waiting_;
};

std::vector<double> rotated(int k) {
    std::vector<double> positions;
    for (int i = 0; i < kPositionCount; ++i) positions.push_back(kPositions[(i + k) % kPositionCount]);
    return positions;
}

std::string positionText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

void runDeterminismChecks(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    const Picture from(11), to(12);

    channel.step(-1, CheckSection::Determinism, "the same calls on two fresh threads");
    std::vector<Rendered> first, second;
    const std::vector<double> positions = rotated(0);
    std::thread([&] { first = renderSequence(info, from, to, positions); }).join();
    std::thread([&] { second = renderSequence(info, from, to, positions); }).join();
    std::string differs;
    for (int i = 0; i < kPositionCount && differs.empty(); ++i)
        if (first[i].bytes != second[i].bytes) differs = positionText(positions[i]);
    channel.result(differs.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Determinism,
                   differs.empty() ? name + ": two fresh threads give the same bytes (" + std::to_string(kPositionCount) +
                                         " positions, " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ")"
                                   : name + ": two fresh threads give different bytes at position " + differs);

    channel.step(-1, CheckSection::Determinism, "threads at once and one after another");
    std::vector<std::vector<Rendered>> together(kThreads), apart(kThreads);
    {
        StartGate start(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.emplace_back([&, k] {
                start.arriveAndWait();
                together[k] = renderSequence(info, from, to, rotated(k));
            });
        for (std::thread &t : threads) t.join();
    }
    for (int k = 0; k < kThreads; ++k) std::thread([&, k] { apart[k] = renderSequence(info, from, to, rotated(k)); }).join();
    differs.clear();
    for (int k = 0; k < kThreads && differs.empty(); ++k)
        for (int i = 0; i < kPositionCount && differs.empty(); ++i)
            if (together[k][i].bytes != apart[k][i].bytes)
                differs = "thread " + std::to_string(k) + " at position " + positionText(rotated(k)[i]);
    channel.result(differs.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Determinism,
                   differs.empty() ? name + ": " + std::to_string(kThreads) +
                                         " threads at once give what they give one after another"
                                   : name + ": threads at once give other bytes than one after another (" + differs + ")");

    std::string changes;
    for (int i = 0; i < kPositionCount; ++i)
        if (std::memcmp(&first[i].positionAfter, &positions[i], sizeof(double)) != 0)
            changes += (changes.empty() ? "" : ", ") + positionText(positions[i]) + " -> " + positionText(first[i].positionAfter);
    channel.result(CheckStatus::Info, CheckSection::Determinism,
                   changes.empty() ? name + ": leaves `position` as passed"
                                   : name + ": writes `position` back (" + changes + ")");
}

}  // namespace transhost
