#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "curves/curves.h"
#include "support/test_picture.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

uint8_t seam(uint8_t from, uint8_t to) { return static_cast<uint8_t>(from * 127 / 255 + to * 128 / 255); }

// A one-row picture at the end is the seam row alone: the from-frame's row
// blended with the to-frame's last row, the extra level on the to side.
TEST(DropBounceSeam, BlendsWithTheExtraLevelOnTheToSide) {
    const uint8_t from[] = {255, 0, 255, 100, 16, 1};
    const uint8_t to[] = {255, 255, 0, 100, 235, 1};
    const uint8_t expected[] = {255, 128, 127, 99, 124, 0};
    TestPicture dst(6, 1), f(6, 1), t(6, 1);
    f.fill(0, 0, 0);
    t.fill(0, 0, 0);
    for (int32_t c = 0; c < 6; ++c) {
        f.y(0, c) = from[c];
        t.y(0, c) = to[c];
    }
    TransFrame d = dst.frame(), ff = f.frame(), tf = t.frame();
    TransParams p = timing(1.0, 1.0);
    DropSlideProc(&d, &ff, &tf, &p);
    for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(dst.y(0, c), expected[c]) << c;
}

// Renders the slide at an exact row count: position = count of a duration
// equal to the height.
void slide(TestPicture &dst, TestPicture &from, TestPicture &to, int32_t rowCount) {
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams p = timing(dst.height(), rowCount);
    DropSlideProc(&d, &f, &t, &p);
    EXPECT_EQ(p.position, rowCount) << "the slide leaves position as it finds it";
}

// One expected source row per destination row: "t5" is to-frame row 5,
// "f3" from-frame row 3, "s2.7" the seam blend of from-frame row 2 and
// to-frame row 7.
struct LayoutCase {
    int32_t height, rowCount;
    const char *luma, *chroma;
};

class DropLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DropLayout, EveryRowComesFromItsSource) {
    const LayoutCase c = GetParam();
    TestPicture from(5, c.height, 7, 4), to(5, c.height, 7, 4), dst(5, c.height, 7, 4);
    from.fillPattern(1);
    to.fillPattern(2);
    dst.fillPattern(3);  // stale bytes that no rule wrote would show
    slide(dst, from, to, c.rowCount);

    using Sample = uint8_t (TestPicture::*)(int32_t, int32_t) const;
    auto expectRows = [&](const char *layout, int32_t rows, int32_t columns, std::vector<Sample> planes) {
        std::istringstream in(layout);
        std::string source;
        for (int32_t r = 0; r < rows; ++r) {
            ASSERT_TRUE(in >> source) << "layout too short";
            const int32_t a = std::stoi(source.substr(1));
            const std::size_t dot = source.find('.');
            for (Sample sample : planes)
                for (int32_t col = 0; col < columns; ++col) {
                    const uint8_t want = source[0] == 't'   ? (to.*sample)(a, col)
                                         : source[0] == 'f' ? (from.*sample)(a, col)
                                                            : seam((from.*sample)(a, col),
                                                                   (to.*sample)(std::stoi(source.substr(dot + 1)), col));
                    ASSERT_EQ((dst.*sample)(r, col), want) << "row " << r << " column " << col << ": " << source;
                }
        }
    };
    expectRows(c.luma, c.height, 5, {&TestPicture::y});
    expectRows(c.chroma, (c.height + 1) / 2, 3, {&TestPicture::u, &TestPicture::v});
    EXPECT_TRUE(dst.paddingIntact());
}

INSTANTIATE_TEST_SUITE_P(
    RowCounts, DropLayout,
    ::testing::Values(
        LayoutCase{8, 3, "t5 t6 s2.7 f3 f4 f5 f6 f7", "t3 s1.3 f2 f3"},
        LayoutCase{7, 3, "t4 t5 s2.6 f3 f4 f5 f6", "t2 s1.3 f2 f3"},
        // Odd height, even count: the seam's block takes the seam blend.
        LayoutCase{7, 4, "t3 t4 t5 s3.6 f4 f5 f6", "t2 s1.3 f2 f3"},
        LayoutCase{5, 2, "t3 s1.4 f2 f3 f4", "s0.2 f1 f2"},
        LayoutCase{8, 1, "s0.7 f1 f2 f3 f4 f5 f6 f7", "s0.3 f1 f2 f3"},
        LayoutCase{8, 0, "f0 f1 f2 f3 f4 f5 f6 f7", "f0 f1 f2 f3"},
        LayoutCase{8, 8, "t0 t1 t2 t3 t4 t5 t6 s7.7", "t0 t1 t2 t3"},
        LayoutCase{7, 7, "t0 t1 t2 t3 t4 t5 s6.6", "t0 t1 t2 s3.3"},
        LayoutCase{1, 1, "s0.0", "s0.0"}));

// From-frame luma 0 and to-frame luma 255: the slid rows read 255 and the
// seam 128, so the picture shows the row count.
int32_t renderedRowCount(TransParams &params, int32_t height = 480) {
    TestPicture from(2, height), to(2, height), dst(2, height);
    from.fill(0, 0, 0);
    to.fill(255, 255, 255);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    DropBounceProc(&d, &f, &t, &params);
    int32_t rows = 0;
    while (rows < height && dst.y(rows, 0) != 0) ++rows;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t want = r < rows - 1 ? 255 : r == rows - 1 ? 128 : 0;
        EXPECT_EQ(dst.y(r, 0), want) << "row " << r;
        EXPECT_EQ(dst.y(r, 1), want) << "row " << r;
    }
    return rows;
}

TEST(DropBounce, RowCountsFollowTheBounce) {
    const struct {
        double position;
        int32_t rows;
    } cases[] = {{0, 0},    {1, 30},   {2, 120},  {3, 270},  {4, 480},   {5, 435},  {6, 420},
                 {8, 480},  {9, 465},  {10, 480}, {11, 480}, {-2, 120}};
    for (const auto &c : cases) {
        TransParams p = timing(10, c.position);
        EXPECT_EQ(renderedRowCount(p), c.rows) << "position " << c.position;
        const double eased = BounceEase(c.position, 10);
        EXPECT_EQ(std::memcmp(&p.position, &eased, sizeof eased), 0) << "eased position stored back";
    }
}

TEST(DropBounce, ASecondCallEasesTheEasedPositionAgain) {
    TransParams p = timing(10, 3);
    renderedRowCount(p, 8);
    EXPECT_EQ(p.position, 5.625);
    renderedRowCount(p, 8);
    EXPECT_EQ(p.position, BounceEase(5.625, 10));
}

// Timings no host should pass: the picture is that of a count of 0 or of
// the full height, and nothing outside the frames is touched.
TEST(DropBounce, TimingsOutsideTheContractStayInsideTheFrames) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double duration, position;
        bool showsEnd;
    } cases[] = {{0, 0, false},    {0, 1, true},     {0, -1, true},  {1, 1e12, true},
                 {1e-300, 1, true}, {-1, 0.5, false}, {1, nan, false}, {nan, 1, false},
                 {inf, 1, false},  {1, inf, true}};
    for (const auto &c : cases) {
        TestPicture from(5, 7, 7, 4), to(5, 7, 7, 4), dst(5, 7, 7, 4), end(5, 7, 7, 4);
        from.fillPattern(1);
        to.fillPattern(2);
        dst.fillPattern(3);
        slide(end, from, to, 7);
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        TransParams p = timing(c.duration, c.position);
        DropBounceProc(&d, &f, &t, &p);
        EXPECT_TRUE(dst.samePlanes(c.showsEnd ? end : from)) << c.duration << ", " << c.position;
    }
}

TEST(DropBounce, EmptyFramesWriteNothing) {
    for (auto [w, h] : {std::pair{0, 6}, std::pair{6, 0}}) {
        TestPicture from(w, h, 8, 4), to(w, h, 8, 4), dst(w, h, 8, 4);
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        TransParams p = timing(10, 3);
        DropBounceProc(&d, &f, &t, &p);
        EXPECT_TRUE(dst.paddingIntact());
        EXPECT_EQ(p.position, 5.625);
    }
}

}  // namespace
}  // namespace fadetype::test
