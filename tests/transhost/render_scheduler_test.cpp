// The render scheduler: frames dealt to lanes (one fresh thread each, its
// frames in order), fresh records per frame, delivery in order, bounded
// frames in flight, selections that match a full render, and a clean stop
// when any stage fails.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/render_scheduler.h"

namespace transhost {
namespace {

// What the probe writes into the destination.
struct Probe {
    double position;
    uint8_t fromByte, toByte;
    uint32_t callOnThread;  // 1 for the first call on its thread, as a per-thread generator counts
    bool operator==(const Probe &o) const {
        return position == o.position && fromByte == o.fromByte && toByte == o.toByte && callOnThread == o.callOnThread;
    }
};

std::atomic<int> staleRecords{0};
std::mutex threadsMutex;
std::set<std::thread::id> renderThreads;

// Records what it was given, flags a record that is not fresh, then
// scribbles over the position as the easing renderers do.
void FADETYPE_CALL probeProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    thread_local uint32_t calls = 0;
    for (uint8_t b : params->hostData)
        if (b != 0) ++staleRecords;
    const Probe probe{params->position, from->planeY[0], to->planeY[0], ++calls};
    std::memcpy(dst->planeY, &probe, sizeof probe);
    params->position = -1.0;
    params->hostData[0] = 1;
    std::lock_guard lock(threadsMutex);
    renderThreads.insert(std::this_thread::get_id());
}

constexpr PictureSize kSize{8, 4};  // 48 bytes, room for a Probe

class CountingSource final : public FrameSource {
public:
    explicit CountingSource(uint8_t salt, int64_t failAt = -1, PictureSize size = kSize)
        : salt_(salt), failAt_(failAt), size_(size) {}
    void read(int64_t k, SourceFrame &frame) override {
        if (k == failAt_) throw std::runtime_error("source failed");
        Picture &picture = frame.picture();
        picture.resize(size_);
        picture.data()[0] = static_cast<uint8_t>(k + salt_);
        ++reads;
    }
    void skip(int64_t) override { ++skips; }
    std::atomic<int> reads{0}, skips{0};

private:
    uint8_t salt_;
    int64_t failAt_;
    PictureSize size_;
};

struct Delivered {
    int64_t k;
    Probe probe;
};

std::vector<Delivered> run(const RenderPlan &plan, FrameSource &from, FrameSource &to,
                           const std::vector<int64_t> &wanted = {}) {
    std::vector<Delivered> out;
    renderFrames(plan, from, to, FrameSelection(plan.frames, plan.lanes, wanted), [&](int64_t k, const Picture &p) {
        Delivered d{k, {}};
        std::memcpy(&d.probe, p.data(), sizeof d.probe);
        out.push_back(d);
    });
    return out;
}

RenderPlan planOf(int64_t frames, unsigned lanes, std::size_t budget = std::size_t{64} << 20) {
    RenderPlan plan;
    plan.proc = probeProc;
    plan.size = kSize;
    plan.frames = frames;
    plan.duration = 3.0;
    plan.lanes = lanes;
    plan.memoryBudget = budget;
    return plan;
}

TEST(RenderScheduler, FrameKIsTheNextCallOfLaneKModNOnAFreshThread) {
    staleRecords = 0;
    // 720 bytes allow five frame triples in flight, 1 byte only one: fewer
    // frames in flight than lanes must not change a lane's frames.
    const std::pair<unsigned, std::size_t> setups[] = {{1, 1 << 20}, {3, 1 << 20}, {4, 1 << 20}, {8, 720}, {3, 1}, {40, 1 << 20}};
    for (const auto &[lanes, budget] : setups) {
        renderThreads.clear();
        CountingSource from(0), to(100);
        const std::vector<Delivered> out = run(planOf(23, lanes, budget), from, to);
        ASSERT_EQ(out.size(), 23u) << lanes;
        for (int64_t k = 0; k < 23; ++k) {
            const Probe &p = out[k].probe;
            EXPECT_EQ(out[k].k, k);
            EXPECT_EQ(p.position, hostkit::framePosition(3.0, k, 23)) << lanes << " lanes, frame " << k;
            EXPECT_EQ(p.fromByte, static_cast<uint8_t>(k));
            EXPECT_EQ(p.toByte, static_cast<uint8_t>(k + 100));
            EXPECT_EQ(p.callOnThread, static_cast<uint32_t>(k / lanes + 1)) << lanes << " lanes, frame " << k;
        }
        EXPECT_EQ(renderThreads.size(), std::min(lanes, 23u));
        EXPECT_EQ(renderThreads.count(std::this_thread::get_id()), 0u);
    }
    EXPECT_EQ(staleRecords, 0);
}

// Marks one byte of the destination for its frame and leaves every other
// byte as it found it.
void FADETYPE_CALL markOneByteProc(TransFrame *dst, TransFrame *from, TransFrame *, TransParams *) {
    dst->planeY[from->planeY[0]] = static_cast<uint8_t>(from->planeY[0] + 1);
}

TEST(RenderScheduler, UnwrittenBytesHoldTheLanesEarlierFramesWhateverTheTiming) {
    // A lane's destinations are taken in turn, two for a single lane, so
    // frame k's destination holds the marks of k - D*N, k - 2*D*N, ... and
    // zeros elsewhere, for any number of frames in flight.
    const std::pair<unsigned, std::size_t> setups[] = {{1, 1 << 20}, {1, 1}, {3, 1 << 20}, {3, 1}, {4, 720}};
    for (const auto &[lanes, budget] : setups) {
        RenderPlan plan = planOf(40, lanes, budget);
        plan.proc = markOneByteProc;
        CountingSource from(0), to(0);
        std::vector<std::vector<uint8_t>> out;
        renderFrames(plan, from, to, FrameSelection(plan.frames, plan.lanes, {}),
                     [&](int64_t, const Picture &p) { out.emplace_back(p.data(), p.data() + p.byteCount()); });
        ASSERT_EQ(out.size(), 40u);
        const int64_t turn = (lanes == 1 ? 2 : 1) * static_cast<int64_t>(lanes);
        for (int64_t k = 0; k < 40; ++k)
            for (int64_t i = 0; i < static_cast<int64_t>(out[k].size()); ++i) {
                const bool marked = i <= k && (k - i) % turn == 0;
                ASSERT_EQ(out[k][i], marked ? i + 1 : 0) << lanes << " lanes, frame " << k << ", byte " << i;
            }
    }
}

TEST(RenderScheduler, FramesInFlightFollowTheMemoryBudget) {
    EXPECT_EQ(framesInFlight(planOf(10, 4, std::size_t{1} << 30)), 6u);  // one per lane and two more
    EXPECT_EQ(framesInFlight(planOf(10, 4, 720)), 5u);                   // 144 bytes a frame triple
    EXPECT_EQ(framesInFlight(planOf(10, 4, 1)), 1u);                     // never fewer than one
    // The default budget: 768 MiB holds two triples of 8192x8192 pictures
    // (96 MiB each), 256 MiB on 32-bit not one.
    RenderPlan largest;
    largest.size = {8192, 8192};
    largest.lanes = 4;
    EXPECT_EQ(framesInFlight(largest), sizeof(void *) == 4 ? 1u : 2u);
    largest.size = {1920, 1080};
    EXPECT_EQ(framesInFlight(largest), 6u);
}

TEST(FrameSelection, ALaneRendersItsFramesUpToItsLastWantedOne) {
    const FrameSelection all(10, 3, {});
    EXPECT_EQ(all.end(), 10);
    EXPECT_EQ(all.wantedCount(), 10);
    EXPECT_EQ(all.busyLanes(), 3u);
    EXPECT_TRUE(all.rendered(9) && all.wanted(9) && !all.rendered(10));

    // Frames 7 (lane 1) and 2 (lane 2), given twice and out of order.
    const FrameSelection some(10, 3, {7, 2, 7});
    EXPECT_EQ(some.end(), 8);
    EXPECT_EQ(some.wantedCount(), 2);
    EXPECT_EQ(some.busyLanes(), 2u);
    const bool rendered[10] = {false, true, true, false, true, false, false, true, false, false};
    for (int64_t k = 0; k < 10; ++k) {
        EXPECT_EQ(some.rendered(k), rendered[k]) << k;
        EXPECT_EQ(some.wanted(k), k == 2 || k == 7) << k;
    }
    EXPECT_EQ(FrameSelection(1, 15, {}).busyLanes(), 1u);
}

TEST(RenderScheduler, SelectedFramesAreThoseOfTheFullRender) {
    // Wanted 0, 6, 9: one lane renders 0..9; of three, lane 0 renders
    // 0, 3, 6, 9; of four, lane 0 renders 0, lane 1 1, 5, 9, lane 2 2, 6.
    for (const auto &[lanes, reads] : {std::pair{1u, 10}, {3u, 4}, {4u, 6}}) {
        CountingSource from(0), to(100);
        const std::vector<Delivered> full = run(planOf(12, lanes), from, to);
        CountingSource someFrom(0), someTo(100);
        const std::vector<Delivered> some = run(planOf(12, lanes), someFrom, someTo, {9, 0, 6});
        ASSERT_EQ(some.size(), 3u);
        for (const Delivered &d : some) {
            EXPECT_TRUE(d.probe == full[d.k].probe) << lanes << " lanes, frame " << d.k;
        }
        EXPECT_EQ(someFrom.reads, reads) << lanes;
        // Frames after the last wanted one are neither read nor skipped.
        EXPECT_EQ(someFrom.reads + someFrom.skips, 10);
    }
}

TEST(RenderScheduler, AFailingStageStopsTheRenderWithoutHanging) {
    for (const unsigned lanes : {1u, 4u}) {
        CountingSource failingFrom(0, 6), to(0);
        EXPECT_THROW(run(planOf(20, lanes), failingFrom, to), std::runtime_error);
        CountingSource from(0), failingTo(0, 13);
        EXPECT_THROW(run(planOf(20, lanes), from, failingTo), std::runtime_error);
        CountingSource a(0), wrongSize(0, -1, {4, 4});
        EXPECT_THROW(run(planOf(20, lanes), a, wrongSize), std::logic_error);
        CountingSource b(0), c(0);
        const RenderPlan plan = planOf(20, lanes);
        EXPECT_THROW(renderFrames(plan, b, c, FrameSelection(20, lanes, {}),
                                  [](int64_t k, const Picture &) {
                                      if (k == 3) throw std::runtime_error("write failed");
                                  }),
                     std::runtime_error);
    }
}

}  // namespace
}  // namespace transhost
