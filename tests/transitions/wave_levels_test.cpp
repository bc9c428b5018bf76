// Every fast level of "Wave" against the scalar level, byte for byte, and
// the way each render went: the row walk wherever it applies, the scalar
// disc where it does not.
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "support/level_test.h"
#include "support/test_picture.h"
#include "support/wave_reference.h"
#include "transitions/renderers.h"
#include "transitions/wave.h"

namespace fadetype {

// For the test's messages.
void PrintTo(WaveLanes lanes, std::ostream *out) {
    *out << (lanes == WaveLanes::None ? "no lanes" : lanes == WaveLanes::Single ? "single lanes" : "double lanes");
}

namespace test {
namespace {

// Renders at `level`; returns the way the render went, and after a row
// walk puts its lanes in `lanes`.
WavePath renderAt(SimdLevel level, TestPicture &dst, TestPicture &from, TestPicture &to, double duration,
                  double position, WaveLanes *lanes = nullptr) {
    ForcedLevel forced(level);
    const TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    return renderWave(d, f, t, timing(duration, position), lanes);
}

const char *pathName(WavePath path) {
    switch (path) {
        case WavePath::CopyOnly: return "copy only";
        case WavePath::RowWalk: return "row walk";
        default: return "scalar disc";
    }
}

// Pattern-filled sources of one shape, their leads off alignment, and the
// destination rendered at the scalar level and at `level`: the same bytes,
// padding and guards included, and the way the fast render went.
struct LevelPair {
    TestPicture from, to, expected, actual;
    WavePath scalarPath, fastPath;
    WaveLanes fastLanes = WaveLanes::None;

    LevelPair(SimdLevel level, const PictureShape &shape, std::size_t lead, double duration, double position)
        : from(shape, (lead * 7) % 64), to(shape, (lead * 13) % 64), expected(shape, lead), actual(shape, lead) {
        from.fillPattern(3);
        to.fillPattern(4);
        scalarPath = renderAt(SimdLevel::Scalar, expected, from, to, duration, position);
        fastPath = renderAt(level, actual, from, to, duration, position, &fastLanes);
    }
};

using WaveLevels = AtFastLevel;

TEST_P(WaveLevels, FullSizeFramesTakeTheRowWalkAndMatchScalar) {
    struct Case {
        PictureShape shape;
        std::size_t lead;
        double duration, position;
    };
    const PictureShape hd{1920, 1080, 1920, 960}, paddedHd{1920, 1080, 2048, 1056}, uhd{3840, 2160, 3840, 1920};
    std::vector<Case> cases;
    for (double position : {0.02, 0.1, 0.25, 0.5, 0.77, 1.0, 1.25, 1.5, 1.6, 1.75, 1.9, 1.999, 2.0, 2.5})
        cases.push_back(position < 1 ? Case{paddedHd, 5, 2.0, position} : Case{hd, 0, 2.0, position});
    cases.push_back({hd, 0, 1.0, 0.6});
    cases.push_back({hd, 0, 10.0, 7.3});
    cases.push_back({hd, 0, 250.0, 200.0});  // sine arguments in the thousands
    cases.push_back({uhd, 0, 2.0, 1.6});
    cases.push_back({uhd, 0, 2.0, 0.45});
    cases.push_back({uhd, 0, 1.6, 1.6});
    for (const Case &c : cases) {
        const LevelPair pair(level(), c.shape, c.lead, c.duration, c.position);
        EXPECT_EQ(pair.scalarPath, WavePath::ScalarDisc) << "position " << c.position;
        EXPECT_EQ(pair.fastPath, WavePath::RowWalk)
            << pathName(pair.fastPath) << ", duration " << c.duration << " position " << c.position;
        // The rings have strength up to the end and none from there on,
        // where the walk computes no weight.
        EXPECT_EQ(pair.fastLanes == WaveLanes::None, c.position >= c.duration)
            << "duration " << c.duration << " position " << c.position;
        EXPECT_TRUE(pair.actual.samePlanes(pair.expected)) << "duration " << c.duration << " position " << c.position;
    }
}

// Where the row walk does not apply the fast levels take the scalar disc:
// a centre column past 32767, and a destination whose chroma planes are
// one block (each write then lands on two planes, so the order matters).
TEST_P(WaveLevels, CallsTheRowWalkDeclinesTakeTheScalarDisc) {
    const LevelPair wide(level(), PictureShape{65538, 3, 65538, 32769}, 3, 1.0, 0.5);
    EXPECT_EQ(wide.fastPath, WavePath::ScalarDisc) << pathName(wide.fastPath);
    EXPECT_TRUE(wide.actual.samePlanes(wide.expected));

    TestPicture from(64, 48), to(64, 48), expected(64, 48), actual(64, 48);
    from.fillPattern(1);
    to.fillPattern(2);
    const auto render = [&](SimdLevel at, TestPicture &dst) {
        ForcedLevel forced(at);
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        d.planeV = d.planeU;
        return renderWave(d, f, t, timing(2.0, 0.7));
    };
    EXPECT_EQ(render(SimdLevel::Scalar, expected), WavePath::ScalarDisc);
    EXPECT_EQ(render(level(), actual), WavePath::ScalarDisc);
    EXPECT_TRUE(actual.samePlanes(expected));
}

// No disc, no walk: the from-frame alone, at every level.
TEST_P(WaveLevels, AnEmptyDiscIsACopy) {
    for (const double position : {0.0, -1.0}) {
        const LevelPair pair(level(), PictureShape{40, 30, 48, 24}, 1, 2.0, position);
        EXPECT_EQ(pair.scalarPath, WavePath::CopyOnly);
        EXPECT_EQ(pair.fastPath, WavePath::CopyOnly);
        EXPECT_TRUE(pair.actual.samePlanes(pair.expected));
    }
}

// A host may render into one of its sources; the whole-plane copy comes
// first, so with the to-frame as destination the disc blends the
// from-frame with itself.
TEST_P(WaveLevels, DestinationThatIsASourceTakesTheRowWalkAndMatchesScalar) {
    for (bool intoFrom : {true, false}) {
        TestPicture expected(333, 201, 340, 170), actual(333, 201, 340, 170), other(333, 201, 340, 170);
        other.fillPattern(intoFrom ? 2 : 1);
        for (SimdLevel at : {SimdLevel::Scalar, level()}) {
            TestPicture &dst = at == SimdLevel::Scalar ? expected : actual;
            dst.fillPattern(intoFrom ? 1 : 2);
            ForcedLevel forced(at);
            const TransFrame d = dst.frame(), o = other.frame();
            const WavePath path = intoFrom ? renderWave(d, d, o, timing(2, 1.3)) : renderWave(d, o, d, timing(2, 1.3));
            EXPECT_EQ(path, at == SimdLevel::Scalar ? WavePath::ScalarDisc : WavePath::RowWalk)
                << pathName(path) << (intoFrom ? ", into from" : ", into to");
        }
        EXPECT_TRUE(actual.samePlanes(expected)) << (intoFrom ? "into from" : "into to");
    }
}

// The row ends of the destination come from the from-frame too, whichever
// way the walk takes it over.
TEST_P(WaveLevels, RowEndsAreTheFromFrames) {
    const auto scribble = [](TestPicture &picture, uint8_t seed) {
        TransFrame f = picture.frame();
        const std::size_t luma = static_cast<std::size_t>(f.height) * f.pitchY;
        const std::size_t chroma = static_cast<std::size_t>(picture.chromaHeight()) * f.pitchUV;
        for (std::size_t i = 0; i < luma; ++i) f.planeY[i] = static_cast<uint8_t>(i * 7 + seed);
        for (std::size_t i = 0; i < chroma; ++i) f.planeU[i] = f.planeV[i] = static_cast<uint8_t>(i * 11 + seed);
    };
    for (const double position : {0.4, 1.6}) {  // a disc inside the picture, and one beyond its corners
        TestPicture from(101, 77, 120, 64), to(101, 77, 120, 64);
        scribble(from, 1);
        scribble(to, 2);
        TestPicture expected(101, 77, 120, 64), actual(101, 77, 120, 64);
        scribble(expected, 3);
        scribble(actual, 3);
        EXPECT_EQ(renderAt(SimdLevel::Scalar, expected, from, to, 2, position), WavePath::ScalarDisc);
        EXPECT_EQ(renderAt(level(), actual, from, to, 2, position), WavePath::RowWalk);
        for (int32_t r = 0; r < 77; ++r)
            for (int32_t c = 101; c < 120; ++c) ASSERT_EQ(expected.y(r, c), from.y(r, c));
        EXPECT_TRUE(actual.samePlanes(expected)) << "position " << position;
    }
}

// Durations chosen so that one sample's value lies a hair above or below
// an integer: the fast sine cannot tell the weight there, and the exact
// one must be taken.  A small gain (step 7) takes the single-precision
// lanes, a large one (step 120) the double-precision lanes.
TEST_P(WaveLevels, ValuesNextToATruncationStepGetTheExactWeight) {
    constexpr int32_t width = 64, height = 48;  // diagonal 80
    constexpr double position = 0.9;            // radius 24
    constexpr long long squared = 12 * 12 + 5 * 5;
    const auto valueAt = [&](double duration) { return Reference(width, height, duration, position).value(squared); };
    for (const int step : {7, 120}) {
        // The value grows with the duration: bisect for the step.
        double below = position, above = 1e3;
        ASSERT_LT(valueAt(below), step);
        ASSERT_GE(valueAt(above), step);
        for (int i = 0; i < 200 && std::nextafter(below, above) != above; ++i) {
            const double middle = below + (above - below) / 2;
            (valueAt(middle) < step ? below : above) = middle;
        }
        ASSERT_LT(step - valueAt(below), 1e-9);
        ASSERT_LT(valueAt(above) - step, 1e-9);
        for (const auto &[duration, weight] : {std::pair{below, step - 1}, std::pair{above, step}}) {
            TestPicture from(width, height), to(width, height);
            from.fill(255, 255, 255);
            to.fill(0, 0, 0);
            for (SimdLevel at : {SimdLevel::Scalar, level()}) {
                TestPicture dst(width, height);
                WaveLanes lanes = WaveLanes::None;
                const WavePath path = renderAt(at, dst, from, to, duration, position, &lanes);
                EXPECT_EQ(path, at == SimdLevel::Scalar ? WavePath::ScalarDisc : WavePath::RowWalk)
                    << pathName(path) << ", step " << step;
                if (path == WavePath::RowWalk) {
                    EXPECT_EQ(lanes, step == 7 ? WaveLanes::Single : WaveLanes::Double) << "step " << step;
                }
                // Every sample at squared distance 169 carries the weight.
                EXPECT_EQ(dst.y(24 - 5, 32 - 12), weight) << levelName(at) << " step " << step;
                EXPECT_EQ(dst.y(24 + 12, 32 + 5), weight) << levelName(at) << " step " << step;
                EXPECT_EQ(dst.y(24 - 12, 32 + 5), weight) << levelName(at) << " step " << step;
                EXPECT_EQ(dst.y(24, 32 + 13), weight) << levelName(at) << " step " << step;
            }
        }
    }
}

FADETYPE_AT_FAST_LEVELS(WaveLevels);

}  // namespace
}  // namespace test
}  // namespace fadetype
