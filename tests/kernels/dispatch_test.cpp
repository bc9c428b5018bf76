// The dispatch: which levels can be forced, and what each table holds.
#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/level_test.h"

namespace fadetype::test {
namespace {

TEST(SimdDispatch, ForcesOnlyLevelsTheMachineRuns) {
    const SimdLevel best = bestSimdLevel();
    EXPECT_NE(best, SimdLevel::Scalar) << "SSE2 is the baseline";
    for (SimdLevel level : supportedLevels()) {
        ForcedLevel forced(level);
        EXPECT_EQ(activeSimdLevel(), level);
        EXPECT_EQ(activeKernels().level, level);
    }
    if (best != SimdLevel::Avx2) {
        EXPECT_FALSE(forceSimdLevel(SimdLevel::Avx2));
        EXPECT_EQ(activeSimdLevel(), best);
    }
    EXPECT_EQ(activeSimdLevel(), best);
}

// The scalar level has no row walk for "Wave"; every other level has one.
TEST(SimdDispatch, OnlyTheScalarLevelLacksTheWaveRowWalk) {
    EXPECT_EQ(kernelsFor(SimdLevel::Scalar).waveRows, nullptr);
    EXPECT_NE(kernelsFor(SimdLevel::Sse2).waveRows, nullptr);
    EXPECT_NE(kernelsFor(SimdLevel::Avx2).waveRows, nullptr);
}

}  // namespace
}  // namespace fadetype::test
