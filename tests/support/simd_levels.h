// Forcing each instruction-set level in tests, and the random geometries
// that tests compare the levels on.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/test_picture.h"

namespace fadetype::test {

// Every level this machine runs, scalar first.
inline std::vector<SimdLevel> supportedLevels() {
    std::vector<SimdLevel> levels;
    for (int l = 0; l <= static_cast<int>(bestSimdLevel()); ++l) levels.push_back(static_cast<SimdLevel>(l));
    return levels;
}

// The levels other than scalar, each to be checked against scalar.
inline std::vector<SimdLevel> fastLevels() {
    std::vector<SimdLevel> levels = supportedLevels();
    levels.erase(levels.begin());
    return levels;
}

inline const char *levelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "sse2";
        default: return "avx2";
    }
}

// Forces a level for one scope and goes back to the best level after it.
class ForcedLevel {
public:
    explicit ForcedLevel(SimdLevel level) { EXPECT_TRUE(forceSimdLevel(level)) << levelName(level); }
    ~ForcedLevel() { forceSimdLevel(bestSimdLevel()); }
    ForcedLevel(const ForcedLevel &) = delete;
    ForcedLevel &operator=(const ForcedLevel &) = delete;
};

// Rows of every length up to a few vectors, with the destination and the
// sources at every alignment: `run(kernels, dst, from, to, mask, count)`
// at each fast level must write the row the scalar kernels write and
// nothing past its end.  `mask` holds 2 * count bytes.
template <class Run>
void expectRowsMatchScalarAtEveryLengthAndAlignment(Run run) {
    constexpr std::size_t kSpace = 160;
    std::vector<uint8_t> from(kSpace), to(kSpace), mask(2 * kSpace);
    std::mt19937 rng(7);
    for (auto &b : from) b = static_cast<uint8_t>(rng());
    for (auto &b : to) b = static_cast<uint8_t>(rng());
    for (auto &b : mask) b = static_cast<uint8_t>(rng());
    for (SimdLevel level : fastLevels())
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

// A frame geometry with odd sizes, pitches beyond the row and plane
// pointers off alignment, one lead per frame.
struct RandomGeometry {
    int32_t width, height, pitchY, pitchUV;
    std::size_t leadDst, leadFrom, leadTo;

    TestPicture picture(std::size_t lead) const { return TestPicture(width, height, pitchY, pitchUV, lead); }
};

inline std::ostream &operator<<(std::ostream &os, const RandomGeometry &g) {
    return os << g.width << "x" << g.height << " pitches " << g.pitchY << "/" << g.pitchUV << " leads "
              << g.leadDst << "/" << g.leadFrom << "/" << g.leadTo;
}

inline RandomGeometry randomGeometry(std::mt19937 &rng, int32_t maxSize) {
    std::uniform_int_distribution<int32_t> size(0, maxSize), extra(0, 40);
    std::uniform_int_distribution<int32_t> lead(0, 63);
    RandomGeometry g{};
    g.width = size(rng);
    g.height = size(rng);
    g.pitchY = g.width + extra(rng);
    g.pitchUV = (g.width + 1) / 2 + extra(rng);
    g.leadDst = static_cast<std::size_t>(lead(rng));
    g.leadFrom = static_cast<std::size_t>(lead(rng));
    g.leadTo = static_cast<std::size_t>(lead(rng));
    return g;
}

// Renders geometry `g` with `render(dst, from, to)` at the scalar level and
// at `level` from the same pattern-filled sources; the destinations must
// agree in every byte, padding and guards included.
template <class Render>
::testing::AssertionResult sameAsScalar(SimdLevel level, const RandomGeometry &g, uint32_t seed, Render render) {
    TestPicture from = g.picture(g.leadFrom), to = g.picture(g.leadTo);
    from.fillPattern(seed);
    to.fillPattern(seed + 1);
    TestPicture expected = g.picture(g.leadDst), actual = g.picture(g.leadDst);
    TransFrame f = from.frame(), t = to.frame();
    {
        ForcedLevel scalar(SimdLevel::Scalar);
        TransFrame d = expected.frame();
        render(&d, &f, &t);
    }
    {
        ForcedLevel forced(level);
        TransFrame d = actual.frame();
        render(&d, &f, &t);
    }
    if (actual.samePlanes(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << levelName(level) << " differs from scalar on " << g;
}

}  // namespace fadetype::test
