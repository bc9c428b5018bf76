// The render scheduler: order, fresh records per frame, bounded frames in
// flight, and a clean stop when a source fails.
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "render/render_scheduler.h"

namespace transhost {
namespace {

// Writes the frame's position and the from-frame's first byte into the
// destination, flags a record that is not fresh, then scribbles over the
// position as the easing renderers do.
std::atomic<int> staleRecords{0};
void FADETYPE_CALL probeProc(TransFrame *dst, TransFrame *from, TransFrame *, TransParams *params) {
    for (uint8_t b : params->hostData)
        if (b != 0) ++staleRecords;
    std::memcpy(dst->planeY, &params->position, sizeof(double));
    dst->planeY[8] = from->planeY[0];
    params->position = -1.0;
    params->hostData[0] = 1;
}

class CountingPairs final : public FramePairSource {
public:
    CountingPairs(PictureSize size, int64_t failAt = -1) : size_(size), failAt_(failAt) {}
    void read(int64_t k, Picture &from, Picture &to) override {
        if (k == failAt_) throw std::runtime_error("source failed");
        from.resize(size_);
        to.resize(size_);
        from.data()[0] = static_cast<uint8_t>(k);
        ++reads;
    }
    void skip(int64_t) override { ++skips; }
    int reads = 0, skips = 0;

private:
    PictureSize size_;
    int64_t failAt_;
};

struct Delivered {
    int64_t k;
    double position;
    uint8_t fromByte;
};

std::vector<Delivered> run(const RenderPlan &plan, FramePairSource &pairs, const std::function<bool(int64_t)> &wanted = {}) {
    std::vector<Delivered> out;
    renderFrames(plan, pairs, [&](int64_t k, const Picture &p) {
        Delivered d{k, 0.0, p.data()[8]};
        std::memcpy(&d.position, p.data(), sizeof(double));
        out.push_back(d);
    }, wanted);
    return out;
}

RenderPlan planOf(int64_t frames, unsigned threads, std::size_t budget = std::size_t{64} << 20) {
    RenderPlan plan;
    plan.proc = probeProc;
    plan.size = {4, 4};
    plan.frames = frames;
    plan.duration = 3.0;
    plan.threads = threads;
    plan.memoryBudget = budget;
    return plan;
}

TEST(FramePosition, SpansZeroToDuration) {
    EXPECT_EQ(framePosition(2.0, 0, 1), 0.0);
    EXPECT_EQ(framePosition(2.0, 0, 50), 0.0);
    EXPECT_EQ(framePosition(2.0, 49, 50), 2.0);
    EXPECT_EQ(framePosition(2.0, 12, 50), 2.0 * 12 / 49);
    EXPECT_EQ(framePosition(0.1, 2, 3), 0.1);
}

TEST(RenderScheduler, EveryThreadCountGivesTheSameFramesInOrderWithFreshRecords) {
    staleRecords = 0;
    // 360 bytes allow five 4x4 frame triples in flight, 1 byte only one.
    const std::pair<unsigned, std::size_t> setups[] = {{1, 1 << 20}, {4, 1 << 20}, {8, 360}, {3, 1}};
    for (const auto &[threads, budget] : setups) {
        CountingPairs pairs({4, 4});
        const std::vector<Delivered> out = run(planOf(23, threads, budget), pairs);
        ASSERT_EQ(out.size(), 23u) << threads;
        for (int64_t k = 0; k < 23; ++k) {
            EXPECT_EQ(out[k].k, k);
            EXPECT_EQ(out[k].position, framePosition(3.0, k, 23)) << threads << " threads, frame " << k;
            EXPECT_EQ(out[k].fromByte, static_cast<uint8_t>(k));
        }
    }
    EXPECT_EQ(staleRecords, 0);
}

TEST(RenderScheduler, FramesInFlightFollowTheMemoryBudget) {
    EXPECT_EQ(framesInFlight(planOf(10, 4, std::size_t{1} << 30)), 6u);  // one per thread and two more
    EXPECT_EQ(framesInFlight(planOf(10, 4, 360)), 5u);                   // 72 bytes a frame triple
    EXPECT_EQ(framesInFlight(planOf(10, 4, 1)), 1u);                     // never fewer than one
}

TEST(RenderScheduler, UnwantedFramesAreSkippedButKeepTheirPositions) {
    CountingPairs pairs({4, 4});
    const std::vector<Delivered> out = run(planOf(10, 3), pairs, [](int64_t k) { return k == 0 || k == 7; });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].k, 7);
    EXPECT_EQ(out[1].position, framePosition(3.0, 7, 10));
    EXPECT_EQ(pairs.reads, 2);
    EXPECT_EQ(pairs.skips, 8);
}

TEST(RenderScheduler, AFailingSourceStopsTheRenderWithoutHanging) {
    CountingPairs pairs({4, 4}, 6);
    EXPECT_THROW(run(planOf(20, 4), pairs), std::runtime_error);
}

}  // namespace
}  // namespace transhost
