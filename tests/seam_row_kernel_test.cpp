/*
 * Holds the fast versions of the seam row kernel to the scalar one, first on bare rows and then
 * through whole pictures from DropBounceProc. The scalar result is the reference throughout, so
 * the tests fix no sample values of their own.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/simd_levels.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

TEST(SeamRowKernels, MatchScalarOnEverySamplePair) {
    std::vector<uint8_t> from(65536), to(65536), expected(65536), actual(65536);
    // The index encodes the pair: 4660 (0x1234) gives from 52 and to 18.
    for (std::size_t i = 0; i < 65536; ++i) {
        from[i] = static_cast<uint8_t>(i & 255);
        to[i] = static_cast<uint8_t>(i >> 8);
    }
    seamRowScalar(expected.data(), from.data(), to.data(), 65536);
    for (SimdLevel level : fastLevels()) {
        kernelsFor(level).seamRow(actual.data(), from.data(), to.data(), 65536);
        EXPECT_EQ(actual, expected) << levelName(level);
    }
}

TEST(SeamRowKernels, WriteExactlyTheRowAtEveryLengthAndAlignment) {
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *,
           std::size_t n) { k.seamRow(dst, from, to, n); });
}

// Positions over the whole bounce, so that the seam falls on even and odd
// rows of even and odd heights.
TEST(DropBounceLevels, EveryLevelRendersTheScalarPicture) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (SimdLevel level : fastLevels())
        for (int n = 0; n < 60; ++n) {
            const RandomGeometry g = randomGeometry(rng, 300);
            // The distribution excludes 1.0, so the first case sets the end of the transition
            // itself.
            const double p = n == 0 ? 1.0 : share(rng);
            EXPECT_TRUE(sameAsScalar(level, g, static_cast<uint32_t>(n), [&](TransFrame *dst, TransFrame *f, TransFrame *t) {
                // Built afresh in each call, because the renderer overwrites the position with the
                // eased one and a second render would start from that.
                TransParams params = timing(1.0, p);
                DropBounceProc(dst, f, t, &params);
            })) << "position " << p;
        }
}

}  // namespace
}  // namespace fadetype::test
