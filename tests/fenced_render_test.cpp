// Every transition over random geometries and timings, on frames fenced by
// inaccessible pages (see support/fenced_render.h for what is checked).
#include <cstdint>

#include <gtest/gtest.h>

#include "support/fault_note.h"
#include "support/fenced_render.h"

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

TEST(FencedRender, EveryTransitionStaysInsideItsFramesAndRecords) {
    CaseStream next(20261222);
    for (int i = 0; i < 1500; ++i) {
        RenderCase c = drawRenderCase(next, 70);
        c.transition = i % 5;
        FaultNote::set(describe(c));
        const std::string failure = renderFenced(c);
        ASSERT_EQ(failure, "") << describe(c);
    }
}

#ifndef _WIN32
TEST(FencedRenderDeathTest, FencesFaultOnTheFirstByteOutside) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4097}}) {
        GuardedBlock atEnd(size, Flush::End), atStart(size, Flush::Start);
        EXPECT_DEATH(atEnd.data()[size] = 1, "") << size;
        EXPECT_DEATH(atStart.data()[-1] = 1, "") << size;
    }
    GuardedBlock source(64, Flush::End);
    source.makeReadOnly();
    EXPECT_DEATH(source.data()[0] = 1, "");
}
#endif

}  // namespace
}  // namespace fadetype::test
