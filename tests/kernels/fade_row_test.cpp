// The cross-dissolve rows of each fast level against the scalar row.
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/level_test.h"

namespace fadetype::test {
namespace {

using FadeRowKernels = AtFastLevel;

// The weight pairs a fade forms inside its range add up to 255 or 256
// (Drop_bounce's seam, 127/128, among them): every (from, to) sample pair
// in one row, from = i & 255, to = i >> 8.
TEST_P(FadeRowKernels, MatchScalarOnEverySamplePairForWeightSums255And256) {
    std::vector<uint8_t> from(65536), to(65536), expected(65536), actual(65536);
    for (std::size_t i = 0; i < 65536; ++i) {
        from[i] = static_cast<uint8_t>(i & 255);
        to[i] = static_cast<uint8_t>(i >> 8);
    }
    for (int32_t sum : {255, 256})
        for (int32_t wf = sum - 255; wf <= 255; ++wf) {
            const FadeWeights w{wf, sum - wf};
            fadeRowScalar(expected.data(), from.data(), to.data(), 65536, w);
            kernels().fadeRow(actual.data(), from.data(), to.data(), 65536, w);
            ASSERT_EQ(actual, expected) << "weights " << w.from << "/" << w.to;
        }
}

// Each term on its own: every weight 0..255 on each side against every
// sample value, paired with every weight on the other side.
TEST_P(FadeRowKernels, MatchScalarOnEveryWeightPairAndSampleOfEachTerm) {
    std::vector<uint8_t> from(256), to(256), expected(256), actual(256);
    for (std::size_t i = 0; i < 256; ++i) {
        from[i] = static_cast<uint8_t>(i);
        to[i] = static_cast<uint8_t>(i * 167 + 13);  // every value, in another order
    }
    for (int32_t wf = 0; wf <= 255; ++wf)
        for (int32_t wt = 0; wt <= 255; ++wt) {
            const FadeWeights w{wf, wt};
            fadeRowScalar(expected.data(), from.data(), to.data(), 256, w);
            kernels().fadeRow(actual.data(), from.data(), to.data(), 256, w);
            ASSERT_EQ(actual, expected) << "weights " << wf << "/" << wt;
        }
}

// The tails are right and nothing past the row's end is written.
TEST_P(FadeRowKernels, WriteExactlyTheRowAtEveryLengthAndAlignment) {
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        level(),
        [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *, std::size_t n) {
            k.fadeRow(dst, from, to, n, FadeWeights{170, 85});
        });
}

FADETYPE_AT_FAST_LEVELS(FadeRowKernels);

// Sums of weights past 255 are limited to 255, each quotient truncated on
// its own: literal bytes of the definition.
TEST(FadeRowScalar, TruncatesEachTermAndLimitsTheSum) {
    const uint8_t from[] = {255, 255, 0, 100, 1, 254};
    const uint8_t to[] = {255, 0, 255, 200, 1, 254};
    const uint8_t expected[] = {255, 128, 128, 150, 0, 254};
    uint8_t out[6];
    fadeRowScalar(out, from, to, 6, FadeWeights{128, 128});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
}  // namespace fadetype::test
