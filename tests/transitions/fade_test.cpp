/*
 * Checks FadeProc, which mixes two frames into a third with weights that follow position /
 * duration. A parameter table renders uniform pictures and compares every sample with a worked-out
 * value; the other tests cover exact copies at both ends, source records with misleading geometry
 * and frames without area. Each test owns its TestPicture buffers, passes TransFrame views of them
 * to the renderer and then inspects the destination buffer.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "support/test_picture.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

// `expected` is the sum of two terms, sample * weight / 255, each truncated on its own and the sum
// limited to 255. With weights 170 and 85, two samples of 100 give 66 + 33 = 99, not 100.
struct FadeCase {
    double duration, position;
    uint8_t from, to, expected;
};

// One uniform picture per case: every sample of all three planes must come
// out as `expected`, and the padding must stay untouched.
class FadeTable : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeTable, BlendsEverySampleWithTruncatedTerms) {
    const FadeCase c = GetParam();
    TestPicture from(5, 3, 8, 4), to(5, 3, 8, 4), dst(5, 3, 8, 4);
    from.fill(c.from, c.from, c.from);
    to.fill(c.to, c.to, c.to);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams p = timing(c.duration, c.position);
    FadeProc(&d, &f, &t, &p);
    dst.forEachSample([&](uint8_t &s, int) { EXPECT_EQ(s, c.expected); });
    EXPECT_TRUE(dst.paddingIntact());
    // Compared as bytes because the table holds a NaN position, which would not equal itself under
    // ==.
    EXPECT_EQ(std::memcmp(&p.position, &c.position, sizeof(double)), 0) << "position is left as passed";
}

// The weights can be checked by hand: at the middle, 16 * 128 / 255 gives 8 and 235 * 128 / 255
// gives 117, hence 125.
INSTANTIATE_TEST_SUITE_P(
    Weights, FadeTable,
    ::testing::Values(
        // 170 / 85
        FadeCase{30, 10, 100, 100, 99}, FadeCase{30, 10, 200, 0, 133}, FadeCase{30, 10, 0, 200, 66},
        FadeCase{30, 10, 16, 235, 88},
        // the middle: 128 / 128, a sum of 256 limited to 255
        FadeCase{30, 15, 255, 255, 255}, FadeCase{30, 15, 100, 100, 100}, FadeCase{30, 15, 200, 0, 100},
        FadeCase{30, 15, 16, 235, 125},
        // 247 / 9 and 213 / 43, both summing to 256
        FadeCase{30, 1, 255, 255, 255}, FadeCase{30, 1, 200, 0, 193}, FadeCase{30, 1, 0, 200, 7},
        FadeCase{24, 4, 255, 255, 255},
        // 191 / 64
        FadeCase{1, 0.25, 200, 0, 149},
        // the ratio alone matters
        FadeCase{2, 1, 16, 235, 125},
        // outside the transition: the weights are limited to 0..255
        FadeCase{1, -3, 200, 50, 200}, FadeCase{1, 7, 200, 50, 50}, FadeCase{1, 1e300, 200, 50, 50},
        FadeCase{1, -std::numeric_limits<double>::infinity(), 200, 50, 200},
        // no defined weights: NaN shows the from-frame, a zero duration the side it leans to
        FadeCase{1, std::numeric_limits<double>::quiet_NaN(), 200, 50, 200},
        FadeCase{0, 0, 200, 50, 200}, FadeCase{0, 0.5, 200, 50, 50}, FadeCase{0, -0.5, 200, 50, 200},
        FadeCase{-1, 0.5, 200, 50, 200}));

TEST(Fade, EndsAreExactCopiesOfTheirFrames) {
    TestPicture from(7, 5, 9, 6), to(7, 5, 9, 6), dst(7, 5, 9, 6);
    from.fillPattern(1);
    to.fillPattern(2);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams start = timing(3, 0), end = timing(3, 3);
    FadeProc(&d, &f, &t, &start);
    EXPECT_TRUE(dst.samePlanes(from));
    FadeProc(&d, &f, &t, &end);
    // Luma is 7 x 5 here and chroma 4 x 3, both sides halved and rounded up.
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 7; ++c) ASSERT_EQ(dst.y(r, c), to.y(r, c));
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            ASSERT_EQ(dst.u(r, c), to.u(r, c));
            ASSERT_EQ(dst.v(r, c), to.v(r, c));
        }
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(Fade, SourcesAreAddressedWithTheDestinationGeometry) {
    TestPicture from(4, 2, 6, 3), to(4, 2, 6, 3), dst(4, 2, 6, 3);
    from.fill(200, 200, 200);
    to.fill(0, 0, 0);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    f.width = 9999;  // only the destination's geometry counts
    // Reading this pitch, or the width above, would lead outside the 4 x 2 sources. The picture
    // must still be 200 * 191 / 255 = 149 throughout.
    t.pitchY = -5;
    t.hostWord0 = t.hostWord16 = 0xDEADBEEF;
    TransParams p = timing(1, 0.25);
    for (auto &b : p.hostData) b = 0xCC;
    FadeProc(&d, &f, &t, &p);
    dst.forEachSample([](uint8_t &s, int) { EXPECT_EQ(s, 149); });
}

TEST(Fade, EmptyFramesWriteNothing) {
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        TestPicture from(w, h, 4, 2), to(w, h, 4, 2), dst(w, h, 4, 2);
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        TransParams p = timing(1, 0.5);
        FadeProc(&d, &f, &t, &p);
        // With no samples to compare, only the padding can reveal a stray write.
        EXPECT_TRUE(dst.paddingIntact());
    }
}

}  // namespace
}  // namespace fadetype::test
