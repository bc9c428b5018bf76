// Tests at each fast instruction-set level: the level as the test's
// parameter, shown as skipped where the machine lacks it, forced for the
// test's scope, and compared with the scalar level.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/levels.h"
#include "support/test_picture.h"

namespace fadetype::test {

// Forces a level for one scope and goes back to the best level after it.
class ForcedLevel {
public:
    explicit ForcedLevel(SimdLevel level) { EXPECT_TRUE(forceSimdLevel(level)) << levelName(level); }
    ~ForcedLevel() { forceSimdLevel(bestSimdLevel()); }
    ForcedLevel(const ForcedLevel &) = delete;
    ForcedLevel &operator=(const ForcedLevel &) = delete;
};

// The fixture of a test that checks one fast level against scalar:
// instantiate with FADETYPE_AT_FAST_LEVELS(Suite).
class AtFastLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!machineRuns(GetParam())) GTEST_SKIP() << "this machine does not run " << levelName(GetParam());
    }
    SimdLevel level() const { return GetParam(); }
    const RowKernels &kernels() const { return kernelsFor(GetParam()); }
};

inline std::string levelParamName(const ::testing::TestParamInfo<SimdLevel> &info) { return levelName(info.param); }

#define FADETYPE_AT_FAST_LEVELS(suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(Levels, suite, ::testing::Values(SimdLevel::Sse2, SimdLevel::Avx2), \
                             ::fadetype::test::levelParamName)

// Rows of every length up to a few vectors, with the destination and the
// sources at every alignment: `run(kernels, dst, from, to, mask, count)`
// at `level` must write the row the scalar kernels write and nothing past
// its end.  `mask` holds 2 * count bytes.
template <class Run>
void expectRowsMatchScalarAtEveryLengthAndAlignment(SimdLevel level, Run run) {
    constexpr std::size_t kSpace = 160;
    std::vector<uint8_t> from(kSpace), to(kSpace), mask(2 * kSpace);
    std::mt19937 rng(7);
    for (auto &b : from) b = static_cast<uint8_t>(rng());
    for (auto &b : to) b = static_cast<uint8_t>(rng());
    for (auto &b : mask) b = static_cast<uint8_t>(rng());
    for (std::size_t offset = 0; offset < 32; ++offset)
        for (std::size_t count = 0; count + offset + 32 <= kSpace; ++count) {
            const std::size_t sourceOffset = (offset * 7) % 32;
            std::vector<uint8_t> expected(kSpace, kPadByte), actual(kSpace, kPadByte);
            run(kernelsFor(SimdLevel::Scalar), expected.data() + offset, from.data() + sourceOffset,
                to.data() + offset, mask.data() + sourceOffset, count);
            run(kernelsFor(level), actual.data() + offset, from.data() + sourceOffset, to.data() + offset,
                mask.data() + sourceOffset, count);
            ASSERT_EQ(actual, expected) << levelName(level) << " offset " << offset << " count " << count;
        }
}

}  // namespace fadetype::test
