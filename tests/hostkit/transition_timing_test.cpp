// The timing every host in this tree hands a module: the same doubles,
// computed in the order written.
#include <gtest/gtest.h>

#include "hostkit/transition_timing.h"

namespace hostkit {
namespace {

TEST(TransitionTiming, DurationIsFramesTimesDenominatorOverNumerator) {
    EXPECT_EQ(durationOfFrames(25, 25, 1), 1.0);
    EXPECT_EQ(durationOfFrames(3, 30000, 1001), 3.0 * 1001.0 / 30000.0);
    EXPECT_NE(3.0 * 1001.0 / 30000.0, 3.0 * (1001.0 / 30000.0)) << "the case tells the two orders apart";
    EXPECT_EQ(durationOfFrames(int64_t{1} << 40, 1, 1), static_cast<double>(int64_t{1} << 40));
}

TEST(TransitionTiming, FramesSpanZeroToDuration) {
    EXPECT_EQ(framePosition(2.0, 0, 1), 0.0);
    EXPECT_EQ(framePosition(2.0, 0, 50), 0.0);
    EXPECT_EQ(framePosition(2.0, 49, 50), 2.0);
    EXPECT_EQ(framePosition(2.0, 12, 50), 2.0 * 12 / 49);
    EXPECT_EQ(framePosition(0.1, 2, 3), 0.1);
}

}  // namespace
}  // namespace hostkit
