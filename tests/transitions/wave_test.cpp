#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_picture.h"
#include "support/wave_reference.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void render(TestPicture &dst, TestPicture &from, TestPicture &to, double duration, double position) {
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams p = timing(duration, position);
    WaveProc(&d, &f, &t, &p);
    ASSERT_EQ(std::memcmp(&p.position, &position, sizeof position), 0) << "position is left as passed";
}

// Every byte of a plane's rows, padding included, set from a pattern.
void scribbleAllBytes(TestPicture &picture, uint8_t seed) {
    TransFrame f = picture.frame();
    const std::size_t lumaBytes = static_cast<std::size_t>(f.height) * f.pitchY;
    const std::size_t chromaBytes = static_cast<std::size_t>(picture.chromaHeight()) * f.pitchUV;
    for (std::size_t i = 0; i < lumaBytes; ++i) f.planeY[i] = static_cast<uint8_t>(i * 7 + seed);
    for (std::size_t i = 0; i < chromaBytes; ++i) {
        f.planeU[i] = static_cast<uint8_t>(i * 11 + seed);
        f.planeV[i] = static_cast<uint8_t>(i * 13 + seed);
    }
}

TEST(Wave, WorkedExample) {
    // 8 x 6 (centre column 4, row 3), radius 2: the centre has weight 0, its
    // edge neighbours 2, its diagonal ones 141; squared distance 4 (two
    // columns off the centre) is on the rim and keeps the from-frame.
    TestPicture from(8, 6, 11, 5), to(8, 6, 11, 5), dst(8, 6, 11, 5);
    from.fill(255, 255, 255);
    to.fill(0, 0, 0);
    render(dst, from, to, 1, 0.6);
    const uint8_t disc[3][3] = {{141, 2, 141}, {2, 0, 2}, {141, 2, 141}};
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 8; ++c) {
            const bool inSquare = r >= 2 && r <= 4 && c >= 3 && c <= 5;
            EXPECT_EQ(dst.y(r, c), inSquare ? disc[r - 2][c - 3] : 255) << r << "," << c;
        }
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            const uint8_t expected = (c == 2 && (r == 1 || r == 2)) ? 2 : 255;
            EXPECT_EQ(dst.u(r, c), expected) << r << "," << c;
            EXPECT_EQ(dst.v(r, c), expected) << r << "," << c;
        }
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(Wave, MirrorsFollowTheWidthParity) {
    // A from-frame of 255 and a to-frame of 0 make each luma sample its
    // weight.  Radius 4.7: the centre row reaches four columns out.
    for (int32_t width : {8, 7}) {
        TestPicture from(width, 5), to(width, 5), dst(width, 5);
        from.fill(255, 255, 255);
        to.fill(0, 0, 0);
        const double position = 1.5 * std::sqrt(89.0) / std::sqrt(width * width + 25.0);
        render(dst, from, to, 3, position);
        const Reference ref(width, 5, 3, position);
        if (width == 8) {
            // Column 0 is blended with its own weight and has no mirror;
            // column 7 mirrors column 1.
            EXPECT_EQ(dst.y(2, 0), ref.weight(2, 0));
            EXPECT_NE(dst.y(2, 0), 255);
            EXPECT_EQ(dst.y(2, 7), dst.y(2, 1));
            EXPECT_NE(dst.y(2, 0), dst.y(2, 7));
        } else {
            EXPECT_EQ(dst.y(2, 0), dst.y(2, 6));
            EXPECT_NE(dst.y(2, 0), 255);
        }
        EXPECT_TRUE(dst.samePlanes(ref.render(from, to))) << width;
    }
}

TEST(Wave, CentreShowsTheToFrameWheneverTheDiscIsThere) {
    // Squared radius 1 (positions 0.3 and 0.25) blends the centre alone;
    // its chroma only when the centre's row and column are both even.
    struct Case {
        int32_t width, height;
        double position;
    };
    for (const Case c : {Case{8, 6, 0.3}, Case{8, 8, 0.25}, Case{9, 7, 0.7}, Case{10, 10, 1.9}}) {
        TestPicture from(c.width, c.height), to(c.width, c.height), dst(c.width, c.height);
        from.fillPattern(3);
        to.fillPattern(4);
        render(dst, from, to, 2, c.position);
        const int32_t cx = c.width / 2, cy = c.height / 2;
        EXPECT_EQ(dst.y(cy, cx), to.y(cy, cx));
        if (cx % 2 == 0 && cy % 2 == 0) {
            EXPECT_EQ(dst.u(cy / 2, cx / 2), to.u(cy / 2, cx / 2));
            EXPECT_EQ(dst.v(cy / 2, cx / 2), to.v(cy / 2, cx / 2));
        }
        TestPicture expected = from;
        if (c.position < 0.5) {  // the centre alone
            expected.y(cy, cx) = to.y(cy, cx);
            if (cx % 2 == 0 && cy % 2 == 0) {
                expected.u(cy / 2, cx / 2) = to.u(cy / 2, cx / 2);
                expected.v(cy / 2, cx / 2) = to.v(cy / 2, cx / 2);
            }
            EXPECT_TRUE(dst.samePlanes(expected)) << c.width << "x" << c.height;
        }
    }
}

TEST(Wave, AtTheEndTheDiscIsTheToFrame) {
    TestPicture from(31, 17, 40, 20), to(31, 17, 40, 20), dst(31, 17, 40, 20);
    from.fillPattern(5);
    to.fillPattern(6);
    render(dst, from, to, 1.25, 1.25);  // radius 14.7: the corners stay outside
    const Reference ref(31, 17, 1.25, 1.25);
    int outside = 0;
    for (int32_t r = 0; r < 17; ++r)
        for (int32_t c = 0; c < 31; ++c) {
            outside += !ref.inside(r, c);
            ASSERT_EQ(dst.y(r, c), ref.inside(r, c) ? to.y(r, c) : from.y(r, c)) << r << "," << c;
        }
    EXPECT_GT(outside, 0);
    for (int32_t r = 0; r < 9; ++r)
        for (int32_t c = 0; c < 16; ++c) {
            ASSERT_EQ(dst.u(r, c), ref.inside(2 * r, 2 * c) ? to.u(r, c) : from.u(r, c));
            ASSERT_EQ(dst.v(r, c), ref.inside(2 * r, 2 * c) ? to.v(r, c) : from.v(r, c));
        }
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(Wave, AtTheStartWholePlanesAreCopied) {
    TestPicture from(13, 7, 16, 9), to(13, 7, 16, 9), dst(13, 7, 16, 9);
    scribbleAllBytes(from, 1);
    scribbleAllBytes(to, 2);
    scribbleAllBytes(dst, 3);
    for (double position : {0.0, 0.05, -0.0}) {  // 0.05: radius below the square root of 0.5
        render(dst, from, to, 1, position);
        EXPECT_TRUE(dst.samePlanes(from)) << position;  // rows, row ends and the untouched guards
    }
}

// Against the sample-by-sample transcription, at sizes of both parities,
// pitches larger than the rows, and discs from a few samples to beyond the
// corners.
struct MatchCase {
    int32_t width, height, pitchY, pitchUV;
    double duration, position;
};

class WaveMatchesTheFormulas : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WaveMatchesTheFormulas, SampleBySample) {
    const MatchCase c = GetParam();
    TestPicture from(c.width, c.height, c.pitchY, c.pitchUV), to(c.width, c.height, c.pitchY, c.pitchUV),
        dst(c.width, c.height, c.pitchY, c.pitchUV);
    from.fillPattern(7);
    to.fillPattern(8);
    render(dst, from, to, c.duration, c.position);
    EXPECT_TRUE(dst.samePlanes(Reference(c.width, c.height, c.duration, c.position).render(from, to)));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WaveMatchesTheFormulas,
    ::testing::Values(MatchCase{1920, 1080, 1920, 960, 2, 0.05}, MatchCase{1920, 1080, 1984, 1000, 2, 0.37},
                      MatchCase{1920, 1080, 1920, 960, 2, 0.9}, MatchCase{1920, 1080, 1920, 960, 2, 1.6},
                      MatchCase{1920, 1080, 1920, 960, 1.3, 1.3}, MatchCase{1920, 1080, 1920, 960, 3, 2.999},
                      MatchCase{1, 1, 1, 1, 1, 0.5}, MatchCase{2, 1, 3, 2, 1, 0.5}, MatchCase{1, 2, 1, 1, 1, 0.8},
                      MatchCase{5, 3, 5, 3, 2, 1}, MatchCase{33, 17, 40, 20, 1, 0.8},
                      MatchCase{64, 48, 64, 32, 2, 1.7}, MatchCase{101, 99, 128, 64, 4, 3.3}));

// Inputs outside the normal range, each with the picture it must give.
enum class Shows { FromFrame, ToFrameInsideTheDisc, ToFrameAtTheCentreOnly, ToFrameEverywhere };

struct OpenCase {
    double duration, position;
    Shows shows;
};

class WaveOutsideTheRange : public ::testing::TestWithParam<OpenCase> {};

TEST_P(WaveOutsideTheRange, GivesItsDocumentedPicture) {
    const OpenCase c = GetParam();
    TestPicture from(8, 6, 9, 5), to(8, 6, 9, 5), dst(8, 6, 9, 5);
    from.fillPattern(9);
    to.fillPattern(10);
    render(dst, from, to, c.duration, c.position);
    TestPicture expected = from;
    switch (c.shows) {
        case Shows::FromFrame: break;
        case Shows::ToFrameInsideTheDisc: {
            const Reference ref(8, 6, c.duration, c.position);
            expected = ref.render(from, to);
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t col = 0; col < 8; ++col)
                    if (ref.inside(r, col)) {
                        ASSERT_EQ(expected.y(r, col), to.y(r, col));
                    }
            break;
        }
        case Shows::ToFrameAtTheCentreOnly: expected.y(3, 4) = to.y(3, 4); break;
        case Shows::ToFrameEverywhere: expected = to; break;  // row ends are alike in both
    }
    EXPECT_TRUE(dst.samePlanes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Timings, WaveOutsideTheRange,
    ::testing::Values(
        // negative positions: radius -1/3 (square rounds to 0), -1 (rounds to
        // 0, square to 1: the centre), -5/3 and beyond (the walk is empty)
        OpenCase{1, -0.1, Shows::FromFrame}, OpenCase{1, -0.3, Shows::ToFrameAtTheCentreOnly},
        OpenCase{1, -0.5, Shows::FromFrame}, OpenCase{1, -1e9, Shows::FromFrame},
        OpenCase{1, -kInf, Shows::FromFrame}, OpenCase{1, kNaN, Shows::FromFrame},
        // no defined fading: the disc shows the to-frame
        OpenCase{1, 2, Shows::ToFrameInsideTheDisc}, OpenCase{0, 0.5, Shows::ToFrameInsideTheDisc},
        OpenCase{kNaN, 0.5, Shows::ToFrameInsideTheDisc}, OpenCase{0, 0, Shows::FromFrame},
        // a gain of +infinity: values that are not finite give weight 0
        OpenCase{-0.0, 0.5, Shows::ToFrameInsideTheDisc},
        // radii far beyond the picture, 32 bits and double range
        OpenCase{2e5, 2e5, Shows::ToFrameEverywhere}, OpenCase{1, kInf, Shows::ToFrameEverywhere},
        OpenCase{kInf, kInf, Shows::ToFrameEverywhere}, OpenCase{2e300, 1e300, Shows::ToFrameEverywhere}));

TEST(Wave, RadiiBeyond32BitSquaresCoverThePicture) {
    // Radius about 92000: its rounded square no longer fits 32 bits.
    TestPicture from(64, 36, 70, 40), to(64, 36, 70, 40), dst(64, 36, 70, 40);
    from.fillPattern(11);
    to.fillPattern(12);
    const double position = 92000 * 3 / std::sqrt(64.0 * 64 + 36 * 36);
    render(dst, from, to, 2 * position, position);
    const Reference ref(64, 36, 2 * position, position);
    ASSERT_GT(ref.squaredRadius, 2147483647LL);
    EXPECT_TRUE(dst.samePlanes(ref.render(from, to)));
    EXPECT_NE(dst.y(0, 0), from.y(0, 0));
}

TEST(Wave, EmptyPicturesGetOnlyThePlaneCopies) {
    // The rows of a zero-width picture are all row end: they are copied,
    // and nothing is blended, not even the centre.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        TestPicture from(w, h, 4, 2), to(w, h, 4, 2), dst(w, h, 4, 2);
        scribbleAllBytes(from, 1);
        scribbleAllBytes(to, 2);
        render(dst, from, to, 2, 1.5);  // radius 2
        EXPECT_TRUE(dst.samePlanes(from)) << w << "x" << h;
    }
    TestPicture from(4, 4), to(4, 4), dst(4, 4);
    from.fillPattern(1);
    to.fillPattern(2);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    d.width = -4;
    d.height = -4;
    TransParams p = timing(1, 0.5);
    WaveProc(&d, &f, &t, &p);
    TestPicture untouched(4, 4);
    EXPECT_TRUE(dst.samePlanes(untouched));
}

// The same picture stored bottom-up: plane pointers at the last row and
// negative pitches.
struct BottomUp {
    TestPicture storage;
    explicit BottomUp(const TestPicture &picture) : storage(picture.width(), picture.height(), 12, 7) {
        for (int32_t r = 0; r < picture.height(); ++r)
            for (int32_t c = 0; c < picture.width(); ++c) storage.y(picture.height() - 1 - r, c) = picture.y(r, c);
        for (int32_t r = 0; r < picture.chromaHeight(); ++r)
            for (int32_t c = 0; c < picture.chromaWidth(); ++c) {
                storage.u(picture.chromaHeight() - 1 - r, c) = picture.u(r, c);
                storage.v(picture.chromaHeight() - 1 - r, c) = picture.v(r, c);
            }
    }
    TransFrame frame() {
        TransFrame f = storage.frame();
        f.planeY += (f.height - 1) * f.pitchY;
        f.planeU += (storage.chromaHeight() - 1) * f.pitchUV;
        f.planeV += (storage.chromaHeight() - 1) * f.pitchUV;
        f.pitchY = -f.pitchY;
        f.pitchUV = -f.pitchUV;
        return f;
    }
};

TEST(Wave, BottomUpPicturesAreCopiedRowByRow) {
    TestPicture from(11, 9), to(11, 9), dst(11, 9);
    from.fillPattern(13);
    to.fillPattern(14);
    render(dst, from, to, 2, 1.2);
    BottomUp upFrom(from), upTo(to), upDst(dst), upOut(TestPicture(11, 9));
    TransFrame d = upOut.frame(), f = upFrom.frame(), t = upTo.frame();
    TransParams p = timing(2, 1.2);
    WaveProc(&d, &f, &t, &p);
    EXPECT_TRUE(upOut.storage.samePlanes(upDst.storage));  // row ends untouched in both
    EXPECT_TRUE(upOut.storage.paddingIntact());
}

TEST(Wave, PitchZeroWritesOnlyItsOneRow) {
    // All rows share one row of bytes; the walk ends at the centre row, so
    // that row's luma stays, and the chroma of the last even row visited.
    constexpr int32_t width = 12, height = 7;
    TestPicture rowFrom(width, height), rowTo(width, height), full(width, height);
    rowFrom.fillPattern(15);
    rowTo.fillPattern(16);
    for (int32_t r = 1; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            rowFrom.y(r, c) = rowFrom.y(0, c);
            rowTo.y(r, c) = rowTo.y(0, c);
            if (r < rowFrom.chromaHeight() && c < rowFrom.chromaWidth()) {
                rowFrom.u(r, c) = rowFrom.u(0, c), rowFrom.v(r, c) = rowFrom.v(0, c);
                rowTo.u(r, c) = rowTo.u(0, c), rowTo.v(r, c) = rowTo.v(0, c);
            }
        }
    render(full, rowFrom, rowTo, 2, 1.1);

    TestPicture sharedFrom(width, 1), sharedTo(width, 1), sharedDst(width, 1);
    for (int32_t c = 0; c < width; ++c) {
        sharedFrom.y(0, c) = rowFrom.y(0, c), sharedTo.y(0, c) = rowTo.y(0, c);
        if (c < sharedFrom.chromaWidth())
            sharedFrom.u(0, c) = rowFrom.u(0, c), sharedFrom.v(0, c) = rowFrom.v(0, c),
            sharedTo.u(0, c) = rowTo.u(0, c), sharedTo.v(0, c) = rowTo.v(0, c);
    }
    TransFrame d = sharedDst.frame(), f = sharedFrom.frame(), t = sharedTo.frame();
    d.height = height;
    d.pitchY = d.pitchUV = 0;
    TransParams p = timing(2, 1.1);
    WaveProc(&d, &f, &t, &p);
    for (int32_t c = 0; c < width; ++c) EXPECT_EQ(sharedDst.y(0, c), full.y(3, c)) << c;
    for (int32_t c = 0; c < sharedDst.chromaWidth(); ++c) {
        EXPECT_EQ(sharedDst.u(0, c), full.u(1, c)) << c;
        EXPECT_EQ(sharedDst.v(0, c), full.v(1, c)) << c;
    }
    EXPECT_TRUE(sharedDst.paddingIntact());
}

}  // namespace
}  // namespace fadetype::test
