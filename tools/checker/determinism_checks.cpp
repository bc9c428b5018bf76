// Determinism: a render depends on its inputs and on the thread that calls
// it alone.  The same call on two fresh threads gives the same bytes;
// threads rendering at once (each into its own destination, with its own
// timing record) give what the same threads give one after another; and a
// call paused in the middle of its render while another thread renders a
// whole frame gives what it gives alone.  The pause does not wait for the
// scheduler: a tripwire page in the middle of the destination stops the
// call at its first write there, on any number of processors, so a module
// that shares one scratch buffer between its calls fails in every run.
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "checker/fault_trap.h"
#include "checker/number_text.h"
#include "checker/render_checks.h"
#include "checker/start_gate.h"

namespace checker {
namespace {

using guard::FencedPicture;
using guard::FillPattern;
using guard::FencedEnd;
using guard::PictureShape;

constexpr PictureShape kShape{97, 61, 112, 56};
constexpr double kDuration = 25;
constexpr double kPositions[] = {0, 6.25, 12.5, 18.75, 25};
constexpr int kPositionCount = static_cast<int>(std::size(kPositions));
constexpr int kThreads = 4;

// Large enough for a tripwire page well inside the luma plane.
constexpr PictureShape kPausedShape{320, 240, 320, 160};
// The positions of the paused call and of the one that runs meanwhile.
// Each pair is run twice: paused at its first write into the destination,
// and at its first read of the source it renders from (the from-frame
// before the middle, the to-frame after).  A module that copies a row
// through a shared buffer with loads that all come before their stores
// (memcpy) has read the whole row when the destination's page stops it;
// the source's page stops it while it fills the buffer.
constexpr double kPausedRounds[][2] = {{0, 25}, {25, 0}, {6.25, 18.75}, {18.75, 6.25}};
enum class Tripped { Destination, Source };
constexpr Tripped kTripped[] = {Tripped::Destination, Tripped::Source};
// How long a paused call waits for the other to finish (it may wait for a
// lock the paused one holds).
constexpr int kPauseMilliseconds = 2000;

// A picture of ordinary pattern bytes for a source.
struct Source {
    explicit Source(const PictureShape &shape, uint32_t seed) : picture(shape, FencedEnd::End) {
        picture.fill(FillPattern{seed});
    }
    FencedPicture picture;
};

struct Rendered {
    std::vector<uint8_t> bytes;
    double positionAfter = 0;
};

std::vector<uint8_t> planesOf(const FencedPicture &picture) {
    std::vector<uint8_t> out;
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> plane = picture.bytes(k);
        out.insert(out.end(), plane.begin(), plane.end());
    }
    return out;
}

// One call on the calling thread into `dst` (filled first).
Rendered renderInto(const TransInfo &info, FencedPicture &dst, const FencedPicture &from, const FencedPicture &to,
                    double position, ChildChannel &channel) {
    dst.fill(FillPattern{0});
    TransFrame d = dst.frame(), a = from.frame(), b = to.frame();
    TransParams params{};
    params.duration = kDuration;
    params.position = position;
    channel.callStarted();
    info.proc(&d, &a, &b, &params);
    channel.callEnded();
    return {planesOf(dst), params.position};
}

// Renders `positions` in order on the calling thread.
std::vector<Rendered> renderSequence(const TransInfo &info, const FencedPicture &from, const FencedPicture &to,
                                     const std::vector<double> &positions, ChildChannel &channel) {
    std::vector<Rendered> out;
    FencedPicture dst(from.shape(), FencedEnd::End);
    for (const double position : positions) out.push_back(renderInto(info, dst, from, to, position, channel));
    return out;
}

// A one-shot wake-up that a fault handler may raise and wait for (a pipe
// on POSIX, an event on Windows), every wait with a time limit.
class Wakeup {
public:
#ifdef _WIN32
    Wakeup() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Wakeup() { CloseHandle(event_); }
    void raise() { SetEvent(event_); }
    bool wait(int milliseconds) { return WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
#else
    Wakeup() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Wakeup() {
        close(fds_[0]);
        close(fds_[1]);
    }
    void raise() {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(fds_[1], &byte, 1);
    }
    bool wait(int milliseconds) {
        pollfd p{fds_[0], POLLIN, 0};
        return poll(&p, 1, milliseconds) == 1;
    }

private:
    int fds_[2];
#endif
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;
};

// One round: the paused call's thread, tripped at its destination's
// middle, lets the other thread render a whole frame, then goes on.
struct PausedRound {
    Wakeup go, finished;
    bool otherFinishedInTime = false;
};

void onTrip(void *context) {
    auto *round = static_cast<PausedRound *>(context);
    round->go.raise();
    round->otherFinishedInTime = round->finished.wait(kPauseMilliseconds);
}

std::vector<double> rotated(int k) {
    std::vector<double> positions;
    for (int i = 0; i < kPositionCount; ++i) positions.push_back(kPositions[(i + k) % kPositionCount]);
    return positions;
}

// An offset from the middle of `plane` on whose page the first byte lies
// well inside a row: a call stopped there has done part of that row, so
// a row buffer shared between calls then holds the other call's bytes.
std::size_t midRowPage(const guard::GuardedBlock &plane, int32_t pitch) {
    const std::size_t page = guard::GuardedBlock::pageSize();
    for (std::size_t offset = plane.size() / 2; offset + page < plane.size(); offset += page) {
        const std::size_t pageStart = static_cast<std::size_t>(plane.pageOf(offset) - plane.data());
        const std::size_t column = pageStart % static_cast<std::size_t>(pitch);
        if (column >= static_cast<std::size_t>(pitch) / 4 && column <= static_cast<std::size_t>(pitch) * 3 / 4) return offset;
    }
    return plane.size() / 2;
}

void checkPausedCalls(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    channel.step(-1, CheckSection::Determinism, "a call paused mid-render while another thread renders");
    const Source from(kPausedShape, 21), to(kPausedShape, 22), otherFrom(kPausedShape, 23), otherTo(kPausedShape, 24);
    int paused = 0, otherInTime = 0;
    std::string differs;
    for (const Tripped tripped : kTripped)
    for (const auto &round : kPausedRounds) {
        // Each call alone on a fresh thread, then the two together.
        Rendered aloneA, aloneB, pausedA, otherB;
        FencedPicture dstA(kPausedShape, FencedEnd::End), dstB(kPausedShape, FencedEnd::End);
        std::thread([&] { aloneA = renderInto(info, dstA, from.picture, to.picture, round[0], channel); }).join();
        std::thread([&] { aloneB = renderInto(info, dstB, otherFrom.picture, otherTo.picture, round[1], channel); }).join();

        PausedRound pause;
        std::thread other([&] {
            pause.go.wait(60 * 1000);
            otherB = renderInto(info, dstB, otherFrom.picture, otherTo.picture, round[1], channel);
            pause.finished.raise();
        });
        std::thread([&] {
            dstA.fill(FillPattern{0});
            // The first access to the middle of the tripped luma plane trips.
            const guard::GuardedBlock &trippedPlane = tripped == Tripped::Destination ? dstA.plane(0)
                                                      : round[0] < kDuration / 2     ? from.picture.plane(0)
                                                                                     : to.picture.plane(0);
            setTripwire(trippedPlane, midRowPage(trippedPlane, kPausedShape.pitchY), onTrip, &pause);
            TransFrame d = dstA.frame(), a = from.picture.frame(), b = to.picture.frame();
            TransParams params{};
            params.duration = kDuration;
            params.position = round[0];
            channel.callStarted();
            info.proc(&d, &a, &b, &params);
            channel.callEnded();
            if (clearTripwire()) {
                ++paused;
                otherInTime += pause.otherFinishedInTime;
            } else {
                pause.go.raise();  // never paused: the other renders afterwards
            }
            pausedA = {planesOf(dstA), params.position};
        }).join();
        other.join();
        if (differs.empty() && (pausedA.bytes != aloneA.bytes || otherB.bytes != aloneB.bytes))
            differs = (pausedA.bytes != aloneA.bytes ? "the paused call at position " + shortestText(round[0])
                                                     : "the other call at position " + shortestText(round[1])) +
                      " gave other bytes than alone";
    }
    const int rounds = static_cast<int>(std::size(kPausedRounds) * std::size(kTripped));
    if (!differs.empty())
        channel.result(CheckStatus::Fail, CheckSection::Determinism,
                       name + ": a call paused mid-render while another thread rendered a whole frame: " + differs +
                           " (calls share state)");
    else if (otherInTime == 0)
        channel.result(CheckStatus::Info, CheckSection::Determinism,
                       name + ": no call could be paused mid-render with another one run to the end meanwhile (" +
                           std::to_string(paused) + " of " + std::to_string(rounds) +
                           " paused; a render that never writes the middle of its destination cannot be), so the "
                           "check of threads at once above is all there is, and it depends on the machine");
    else
        channel.result(CheckStatus::Pass, CheckSection::Determinism,
                       name + ": " + std::to_string(otherInTime) + " of " + std::to_string(rounds) +
                           " calls paused mid-render while another thread rendered a whole frame: both gave what "
                           "they give alone");
}

}  // namespace

void runDeterminismChecks(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    const Source fromSource(kShape, 11), toSource(kShape, 12);
    const FencedPicture &from = fromSource.picture, &to = toSource.picture;

    channel.step(-1, CheckSection::Determinism, "the same calls on two fresh threads");
    std::vector<Rendered> first, second;
    const std::vector<double> positions = rotated(0);
    std::thread([&] { first = renderSequence(info, from, to, positions, channel); }).join();
    std::thread([&] { second = renderSequence(info, from, to, positions, channel); }).join();
    std::string differs;
    for (int i = 0; i < kPositionCount && differs.empty(); ++i)
        if (first[i].bytes != second[i].bytes) differs = shortestText(positions[i]);
    channel.result(differs.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Determinism,
                   differs.empty() ? name + ": two fresh threads give the same bytes (" + std::to_string(kPositionCount) +
                                         " positions, " + std::to_string(kShape.width) + "x" +
                                         std::to_string(kShape.height) + ")"
                                   : name + ": two fresh threads give different bytes at position " + differs);

    channel.step(-1, CheckSection::Determinism, "threads at once and one after another");
    std::vector<std::vector<Rendered>> together(kThreads), apart(kThreads);
    {
        StartGate start(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.emplace_back([&, k] {
                start.arriveAndWait();
                together[k] = renderSequence(info, from, to, rotated(k), channel);
            });
        for (std::thread &t : threads) t.join();
    }
    for (int k = 0; k < kThreads; ++k)
        std::thread([&, k] { apart[k] = renderSequence(info, from, to, rotated(k), channel); }).join();
    differs.clear();
    for (int k = 0; k < kThreads && differs.empty(); ++k)
        for (int i = 0; i < kPositionCount && differs.empty(); ++i)
            if (together[k][i].bytes != apart[k][i].bytes)
                differs = "thread " + std::to_string(k) + " at position " + shortestText(rotated(k)[i]);
    channel.result(differs.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Determinism,
                   differs.empty() ? name + ": " + std::to_string(kThreads) +
                                         " threads at once give what they give one after another"
                                   : name + ": threads at once give other bytes than one after another (" + differs + ")");

    checkPausedCalls(info, name, channel);

    std::string changes;
    for (int i = 0; i < kPositionCount; ++i)
        if (std::memcmp(&first[i].positionAfter, &positions[i], sizeof(double)) != 0)
            changes += (changes.empty() ? "" : ", ") + shortestText(positions[i]) + " -> " + shortestText(first[i].positionAfter);
    channel.result(CheckStatus::Info, CheckSection::Determinism,
                   changes.empty() ? name + ": leaves `position` as passed"
                                   : name + ": writes `position` back (" + changes + ")");
}

}  // namespace checker
