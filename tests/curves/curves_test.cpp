/*
 * Pins three easing functions that take a position t and a span d: exact values at the start,
 * middle and end, the shape between, and what happens outside the span. Exact comparison is used
 * where the arithmetic must land on the very double, a tolerance where a sine rounds. The last
 * test feeds SineEase's result into CubicEase with the same span, so a change to either curve
 * shows up there too.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "curves/curves.h"

namespace fadetype::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Curves, StartIsExactlyZeroForAnyNonZeroSpan) {
    // A span of 0 is left out here. EXPECT_EQ takes -0.0 as equal to 0.0, so the sign of the zero
    // is not pinned.
    for (double d : {1.0, 3.0, 30.0, 1e-100, 1e300, -2.0}) {
        EXPECT_EQ(SineEase(0.0, d), 0.0) << d;
        EXPECT_EQ(CubicEase(0.0, d), 0.0) << d;
        EXPECT_EQ(CubicEase(SineEase(0.0, d), d), 0.0) << d;
        EXPECT_EQ(BounceEase(0.0, d), 0.0) << d;
    }
}

TEST(Curves, SineAndCubicMeetTheSpanAtItsEndsAndMiddle) {
    for (double d : {1.0, 3.0, 7.0, 10.0, 30.0}) {
        // Sine of a rounded multiple of pi is not exactly 0, so the sine curve gets a few units in
        // the last place; the cubic must be exact.
        EXPECT_DOUBLE_EQ(SineEase(d, d), d);
        EXPECT_DOUBLE_EQ(SineEase(d / 2, d), d / 2);
        EXPECT_EQ(CubicEase(d, d), d);
        EXPECT_EQ(CubicEase(d / 2, d), d / 2);
        // point symmetry and the period of the sine swing
        EXPECT_NEAR(SineEase(0.25 * d, d) + SineEase(0.75 * d, d), d, 1e-15 * d);
        EXPECT_NEAR(SineEase(1.25 * d, d), SineEase(0.25 * d, d) + d, 1e-14 * d);
        EXPECT_NEAR(SineEase(-0.25 * d, d), -SineEase(0.25 * d, d), 1e-15 * d);
    }
    // One quarter past the span: 1.25 - 1/(2 pi) = 1.0908.
    EXPECT_NEAR(SineEase(1.25, 1), 1.0908, 1e-4);
}

TEST(Curves, CubicIsNotClamped) {
    for (double d : {1.0, 3.0, 10.0}) {
        // With s = t/d the cubic is d * s * s * (3 - 2s): s = 1.5 gives 0, s = -0.5 gives 0.25 * 4
        // = 1 span, s = 2 gives -4 spans.
        EXPECT_EQ(CubicEase(1.5 * d, d), 0.0) << d;
        EXPECT_EQ(CubicEase(-0.5 * d, d), d) << d;
        EXPECT_LT(CubicEase(2.0 * d, d), 0.0) << d;
    }
}

// Values whose last bits depend on the order of the operations.
TEST(Curves, CubicAndBounceAreBitExact) {
    struct Case {
        double t, d, cubic, bounce;
    };
    // Hex literals name the exact double. For 0.3 of 1 the bounce is 6.25 * 0.09 = 0.5625, which
    // is 0x1.2p-1.
    const Case cases[] = {
        {0.3, 1.0, 0x1.ba5e353f7ced8p-3, 0x1.2p-1},
        {2.7, 7.0, 0x1.29132f300604dp+1, 0x1.a092492492492p+2},
        {13.0, 30.0, 0x1.8091a2b3c4d5ep+3, 0x1.cdaaaaaaaaaabp+4},
        {0.55, 1.0, 0x1.2645a1cac0832p-1, 0x1.c4p-1},
        {-0.7, 3.0, 0x1.21e7e10d6cffcp-1, 0x1.0555555555555p+0},
        {1.7, 1.0, -0x1.27ef9db22d0ep+0, 1.7},
        {0.989, 1.0, 0x1.ffd0c51026240p-1, 0x1.fcac710cb295fp-1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CubicEase(c.t, c.d), c.cubic) << c.t << " / " << c.d;
        EXPECT_EQ(BounceEase(c.t, c.d), c.bounce) << c.t << " / " << c.d;
    }
}

TEST(Curves, BounceShapeInMultiplesOfTheSpan) {
    struct Point {
        double t, result;
    };
    const Point shape[] = {{0.0, 0.0},  {0.2, 0.25},    {0.4, 1.0},  {0.6, 0.875},
                           {0.8, 1.0},  {0.9, 0.96875}, {1.2, 1.2},  {-0.2, 0.25}};
    for (double d : {5.0, 10.0, 30.0})  // spans where every point is exact
        for (const Point &p : shape) EXPECT_EQ(BounceEase(p.t * d, d), p.result * d) << p.t << " * " << d;
}

TEST(Curves, BounceLandsAtTheBreakpointsAndEndsInTheIdentity) {
    // a = 2, b = 4, end cut at 4.99: the landings are exact, and from the
    // cut on the identity takes over.
    EXPECT_EQ(BounceEase(2.0, 5.0), 5.0);
    EXPECT_EQ(BounceEase(4.0, 5.0), 5.0);
    EXPECT_EQ(BounceEase(5.0 - 0.01, 5.0), 5.0 - 0.01);
    // The largest double below the cut is still on the last arc, above 4.9937, so the curve steps
    // down to 4.99 at the cut.
    EXPECT_GT(BounceEase(std::nextafter(5.0 - 0.01, 0.0), 5.0), 4.9937);
    EXPECT_EQ(BounceEase(0.99, 1.0), 0.99);
    EXPECT_EQ(BounceEase(1.0, 1.0), 1.0);
    EXPECT_NEAR(BounceEase(0.989, 1.0), 0.9935031, 1e-7);
    // Negative t stays on the first parabola, so the result is positive: t = -0.5 gives 0.78125.
    // The brackets fix the rounding order.
    for (double t : {-3.0, -0.5, -1e-3}) EXPECT_EQ(BounceEase(t, 2.0), ((6.25 * t) * t) / 2.0) << t;
}

TEST(Curves, BounceLeavesNaNAndHugeValuesAlone) {
    EXPECT_TRUE(std::isnan(BounceEase(kNaN, 1.0)));
    EXPECT_EQ(BounceEase(kInf, 1.0), kInf);
    EXPECT_EQ(BounceEase(1e300, 1.0), 1e300);
    // a span of 0: both breakpoints are 0, so every positive t is returned
    EXPECT_EQ(BounceEase(0.5, 0.0), 0.5);
}

TEST(Curves, RandomLineCompositionTable) {
    const double t[] = {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9};
    const double expected[] = {0.000124, 0.006866, 0.023259, 0.059709, 0.224178, 0.5,
                               0.775822, 0.940291, 0.976741, 0.993134, 0.999876};
    // The table has six decimals, so 5e-7 is half a unit of its last digit.
    for (double d : {1.0, 10.0, 30.0})
        for (int k = 0; k < 11; ++k)
            EXPECT_NEAR(CubicEase(SineEase(t[k] * d, d), d) / d, expected[k], 5e-7) << t[k] << " * " << d;
    EXPECT_EQ(CubicEase(SineEase(0.5, 1.0), 1.0), 0.5);
}

}  // namespace
}  // namespace fadetype::test
