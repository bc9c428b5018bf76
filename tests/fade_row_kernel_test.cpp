/*
 * Holds the fast row kernels to the scalar one byte for byte, then does the same for whole
 * pictures rendered through FadeProc, and finally checks how a level is chosen and forced. The row
 * tests call a level's kernel table directly and leave the active level alone. The dispatch test
 * changes the active level and expects it back at the best one afterwards.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/simd_levels.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

// One row holding every (from, to) sample pair: from = i & 255, to = i >> 8.
struct AllSamplePairs {
    std::vector<uint8_t> from, to;
    // For example i = 0x1234 pairs from = 0x34 with to = 0x12; 256 * 256 entries cover each pair
    // once.
    AllSamplePairs() : from(65536), to(65536) {
        for (std::size_t i = 0; i < 65536; ++i) {
            from[i] = static_cast<uint8_t>(i & 255);
            to[i] = static_cast<uint8_t>(i >> 8);
        }
    }
};

// The weight pairs a fade forms inside its range add up to 255 or 256.
TEST(FadeRowKernels, MatchScalarOnEverySamplePairForWeightSums255And256) {
    const AllSamplePairs pairs;
    std::vector<uint8_t> expected(65536), actual(65536);
    for (int32_t sum : {255, 256})
        for (int32_t wf = sum - 255; wf <= 255; ++wf) {
            // Starting wf at sum - 255 keeps the other weight at 255 or less: for 256 the pairs
            // run from 1/255 to 255/1, for 255 from 0/255 to 255/0.
            const FadeWeights w{wf, sum - wf};
            fadeRowScalar(expected.data(), pairs.from.data(), pairs.to.data(), 65536, w);
            for (SimdLevel level : fastLevels()) {
                kernelsFor(level).fadeRow(actual.data(), pairs.from.data(), pairs.to.data(), 65536, w);
                ASSERT_EQ(actual, expected) << levelName(level) << " weights " << w.from << "/" << w.to;
            }
        }
}

// Each term on its own: every weight 0..255 on each side against every
// sample value, paired with every weight on the other side.
TEST(FadeRowKernels, MatchScalarOnEveryWeightPairAndSampleOfEachTerm) {
    std::vector<uint8_t> from(256), to(256), expected(256), actual(256);
    for (std::size_t i = 0; i < 256; ++i) {
        from[i] = static_cast<uint8_t>(i);
        // 167 is odd, so the products modulo 256 hit each byte value once: 13, 180, 91 and so on.
        to[i] = static_cast<uint8_t>(i * 167 + 13);  // every value, in another order
    }
    for (int32_t wf = 0; wf <= 255; ++wf)
        for (int32_t wt = 0; wt <= 255; ++wt) {
            const FadeWeights w{wf, wt};
            fadeRowScalar(expected.data(), from.data(), to.data(), 256, w);
            for (SimdLevel level : fastLevels()) {
                kernelsFor(level).fadeRow(actual.data(), from.data(), to.data(), 256, w);
                ASSERT_EQ(actual, expected) << levelName(level) << " weights " << wf << "/" << wt;
            }
        }
}

// The tails are right and nothing past the row's end is written.
TEST(FadeRowKernels, WriteExactlyTheRowAtEveryLengthAndAlignment) {
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *, std::size_t n) {
            // The unnamed pointer is a further source row that a fade does not use. Both weights
            // are non-zero, so both rows count in the result.
            k.fadeRow(dst, from, to, n, FadeWeights{170, 85});
        });
}

TEST(FadeProcLevels, EveryLevelRendersTheScalarPicture) {
    // One generator runs on through all levels, so each level gets different pictures, and adding
    // a level changes the draws of those after it.
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> duration(0.25, 50.0), share(-0.1, 1.1);
    for (SimdLevel level : fastLevels())
        for (int n = 0; n < 60; ++n) {
            const RandomGeometry g = randomGeometry(rng, 300);
            // The first case of each level sits exactly at the middle. The others range from a
            // tenth of the duration before the start to a tenth past the end.
            const double d = duration(rng), p = n == 0 ? d / 2 : share(rng) * d;
            EXPECT_TRUE(sameAsScalar(level, g, static_cast<uint32_t>(n), [&](TransFrame *dst, TransFrame *f, TransFrame *t) {
                // FadeProc takes the parameters through a non-const pointer, so each render builds
                // its own.
                TransParams params = timing(d, p);
                FadeProc(dst, f, t, &params);
            })) << "duration " << d << " position " << p;
        }
}

TEST(SimdDispatch, ForcesOnlyLevelsTheMachineRuns) {
    const SimdLevel best = bestSimdLevel();
    EXPECT_NE(best, SimdLevel::Scalar) << "SSE2 is the baseline";
    for (SimdLevel level : supportedLevels()) {
        // The forced level lasts for this scope only; the check after the loops relies on its
        // being undone.
        ForcedLevel forced(level);
        EXPECT_EQ(activeSimdLevel(), level);
        EXPECT_EQ(activeKernels().level, level);
    }
    if (best != SimdLevel::Avx2) {
        // A refused request must leave the active level as it was. This branch runs only where
        // AVX2 is not the best level.
        EXPECT_FALSE(forceSimdLevel(SimdLevel::Avx2));
        EXPECT_EQ(activeSimdLevel(), best);
    }
    EXPECT_EQ(activeSimdLevel(), best);
}

}  // namespace
}  // namespace fadetype::test
