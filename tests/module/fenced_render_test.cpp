// Every transition over random geometries and timings, on frames fenced by
// inaccessible pages (see support/fenced_render.h for what is checked).
#include <cstdint>

#include <gtest/gtest.h>

#include "support/fault_note.h"
#include "support/fenced_render.h"
#include "support/level_test.h"

namespace fadetype::test {
namespace {

// splitmix64: a fixed seed gives the same cases on every platform.
class CaseStream {
public:
    explicit CaseStream(uint64_t seed) : state_(seed) {}
    uint32_t operator()() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }

private:
    uint64_t state_;
};

// Each case renders at the scalar level and at the test's level: both stay
// inside the frames and records, and the two pictures are the same.
class FencedRender : public AtFastLevel {
protected:
    void expectCases(uint64_t seed, int32_t maxSide, int perTransition) {
        CaseStream next(seed);
        for (int32_t transition = 0; transition < GetTransCount(); ++transition)
            for (int i = 0; i < perTransition; ++i) {
                RenderCase c = drawRenderCase(next, maxSide);
                c.transition = transition;
                FaultNote::set(describe(c));
                ASSERT_EQ(renderFenced(c, {SimdLevel::Scalar, level()}), "") << describe(c);
            }
    }
};

// Small frames, many timings: the edges of every transition.
TEST_P(FencedRender, EveryTransitionStaysInsideItsFramesAndRecords) { expectCases(20261222, 70, 300); }

// Frames up to 300 samples a side: every level renders the scalar
// picture of every entry of the catalogue, its long rows included.
TEST_P(FencedRender, EveryTransitionRendersTheScalarPictureOnLargerFrames) { expectCases(4242, 300, 150); }

FADETYPE_AT_FAST_LEVELS(FencedRender);

#ifndef _WIN32
TEST(FencedRenderDeathTest, FencesFaultOnTheFirstByteOutside) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4097}}) {
        GuardedBlock atEnd(size, FencedEnd::End), atStart(size, FencedEnd::Start);
        EXPECT_DEATH(atEnd.data()[size] = 1, "") << size;
        EXPECT_DEATH(atStart.data()[-1] = 1, "") << size;
    }
    GuardedBlock source(64, FencedEnd::End);
    source.makeReadOnly();
    EXPECT_DEATH(source.data()[0] = 1, "");
}
#endif

}  // namespace
}  // namespace fadetype::test
