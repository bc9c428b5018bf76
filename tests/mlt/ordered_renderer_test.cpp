// Rendering in frame order (tools/mlt/ordered_renderer.h) with a stand-in
// for a transition whose picture depends on the thread's history: it
// writes how many calls its thread made before, so a frame k rendered as
// `transhost render -j 1` renders it reads k.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "history_probe.h"
#include "ordered_renderer.h"

namespace mltfadetype {
namespace {

constexpr int32_t kWidth = 16, kHeight = 2;

std::atomic<int64_t> totalCalls{0};

// Writes the thread's earlier calls and the position into the luma.
void countingProc(TransFrame *dst, TransFrame *, TransFrame *, TransParams *params) {
    thread_local int64_t earlierCalls = 0;
    std::memcpy(dst->planeY, &earlierCalls, sizeof earlierCalls);
    std::memcpy(dst->planeY + sizeof earlierCalls, &params->position, sizeof params->position);
    ++earlierCalls;
    ++totalCalls;
}

// Writes the from-frame's first luma byte: no history.
void copyingProc(TransFrame *dst, TransFrame *from, TransFrame *, TransParams *) {
    std::memset(dst->planeY, from->planeY[0], static_cast<std::size_t>(dst->width) * dst->height);
}

struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kWidth * kHeight * 3 / 2, 0);
    TransFrame frame() {
        TransFrame f{};
        f.planeY = bytes.data();
        f.planeU = bytes.data() + kWidth * kHeight;
        f.planeV = f.planeU + kWidth * kHeight / 4;
        f.width = kWidth;
        f.height = kHeight;
        f.pitchY = kWidth;
        f.pitchUV = kWidth / 2;
        return f;
    }
    int64_t earlierCalls() const {
        int64_t n;
        std::memcpy(&n, bytes.data(), sizeof n);
        return n;
    }
    double position() const {
        double p;
        std::memcpy(&p, bytes.data() + sizeof(int64_t), sizeof p);
        return p;
    }
};

// Frame k of `timing`'s transition rendered through `renderer`: true when
// it reads as frame k of an in-order render.
bool rendersInOrder(OrderedRenderer &renderer, const Sequence &sequence, MixTiming timing, int64_t k) {
    timing.frame = k;
    Picture dst, from, to;
    if (!renderer.render(sequence, timing, dst.frame(), from.frame(), to.frame())) return false;
    return dst.earlierCalls() == k && dst.position() == timing.paramsOf(k).position;
}

TEST(HistoryProbe, FindsTheThreadsHistory) {
    EXPECT_TRUE(dependsOnThreadHistory(countingProc));
    EXPECT_FALSE(dependsOnThreadHistory(copyingProc));
}

TEST(OrderedRenderer, AnyOrderOnAnyThreadsGivesTheInOrderPicture) {
    OrderedRenderer renderer(countingProc);
    const Sequence sequence{30, 1.2, false};
    const MixTiming timing{0, 30, 1.2};
    // Every frame three times, shuffled, from eight threads at once.
    std::vector<int64_t> frames;
    for (int round = 0; round < 3; ++round)
        for (int64_t k = 0; k < 30; ++k) frames.push_back(k);
    std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
    std::atomic<std::size_t> nextFrame{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = nextFrame++; i < frames.size(); i = nextFrame++)
                if (!rendersInOrder(renderer, sequence, timing, frames[i])) ++wrong;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(OrderedRenderer, JumpsAndOtherSequencesReplayFromFrameZero) {
    OrderedRenderer renderer(countingProc);
    const Sequence sequence{10, 0.4, false}, reversed{10, 0.4, true}, longer{12, 0.48, false};
    const MixTiming timing{0, 10, 0.4}, longerTiming{0, 12, 0.48};
    // Forwards with a gap, back, the same frame twice, another sequence
    // in between, and back to the first.
    for (const int64_t k : {0, 1, 5, 6, 2, 2, 9, 0})
        EXPECT_TRUE(rendersInOrder(renderer, sequence, timing, k)) << "frame " << k;
    EXPECT_TRUE(rendersInOrder(renderer, reversed, timing, 3));
    EXPECT_TRUE(rendersInOrder(renderer, longer, longerTiming, 11));
    EXPECT_TRUE(rendersInOrder(renderer, sequence, timing, 4));
}

TEST(OrderedRenderer, ALaterFrameWaitsForAnAnnouncedEarlierOneThatArrivesLate) {
    // A wait so long that only frame 1's arrival ends it.
    OrderedRenderer renderer(countingProc, std::chrono::minutes(2));
    const Sequence sequence{4, 0.16, false};
    const MixTiming timing{0, 4, 0.16};
    ASSERT_TRUE(rendersInOrder(renderer, sequence, timing, 0));
    renderer.announce(sequence, 1);
    const int64_t callsBefore = totalCalls;
    std::atomic<bool> secondDone{false};
    bool secondInOrder = false;
    std::thread second([&] {
        secondInOrder = rendersInOrder(renderer, sequence, timing, 2);
        secondDone = true;
    });
    // Frame 1 comes only once frame 2 is queued, and later still: a lane
    // that does not wait has rendered frame 2 (replaying frame 1) by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (renderer.framesWaiting() == 0 && !secondDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondDone) << "frame 2 was rendered before the announced frame 1";
    ASSERT_EQ(renderer.framesWaiting(), 1u) << "frame 2 is not waiting";
    EXPECT_TRUE(rendersInOrder(renderer, sequence, timing, 1));
    second.join();
    EXPECT_TRUE(secondInOrder);
    EXPECT_EQ(totalCalls - callsBefore, 2) << "a frame was replayed";
}

TEST(OrderedRenderer, AnIdleLaneEndsAndTheNextFrameReplaysOnANewOne) {
    OrderedRenderer renderer(countingProc, OrderedRenderer::kAnnouncedWait, std::chrono::milliseconds(10));
    const Sequence sequence{4, 0.16, false};
    const MixTiming timing{0, 4, 0.16};
    ASSERT_TRUE(rendersInOrder(renderer, sequence, timing, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (renderer.laneRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(renderer.laneRunning()) << "the idle lane did not end";
    // Frame 1 on a new thread: frame 0 is replayed first.
    const int64_t callsBefore = totalCalls;
    EXPECT_TRUE(rendersInOrder(renderer, sequence, timing, 1));
    EXPECT_EQ(totalCalls - callsBefore, 2);
}

TEST(OrderedRenderer, AnAnnouncedFrameThatNeverComesIsPassedBy) {
    OrderedRenderer renderer(countingProc, std::chrono::milliseconds(20));
    const Sequence sequence{4, 0.16, false};
    const MixTiming timing{0, 4, 0.16};
    ASSERT_TRUE(rendersInOrder(renderer, sequence, timing, 0));
    // Frame 2 waits for the announced frame 1 at most the renderer's wait,
    // then replays it.
    renderer.announce(sequence, 1);
    const int64_t callsBefore = totalCalls;
    EXPECT_TRUE(rendersInOrder(renderer, sequence, timing, 2));
    EXPECT_EQ(totalCalls - callsBefore, 2);
    renderer.withdraw(sequence, 1);
}

}  // namespace
}  // namespace mltfadetype
