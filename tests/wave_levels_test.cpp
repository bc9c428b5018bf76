// Every fast level of "Wave" against the scalar level, byte for byte.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "kernels/wave_job.h"
#include "support/simd_levels.h"
#include "support/test_picture.h"
#include "support/wave_reference.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

auto waveAt(double duration, double position) {
    return [=](TransFrame *dst, TransFrame *from, TransFrame *to) {
        TransParams params = timing(duration, position);
        WaveProc(dst, from, to, &params);
    };
}

RandomGeometry plainGeometry(int32_t width, int32_t height, int32_t pitchY, int32_t pitchUV, std::size_t lead) {
    return RandomGeometry{width, height, pitchY, pitchUV, lead, (lead * 7) % 64, (lead * 13) % 64};
}

TEST(WaveLevels, FullSizeFramesMatchScalarAtManyPositions) {
    struct Case {
        RandomGeometry g;
        double duration, position;
    };
    const RandomGeometry hd = plainGeometry(1920, 1080, 1920, 960, 0);
    const RandomGeometry paddedHd = plainGeometry(1920, 1080, 2048, 1056, 5);
    const RandomGeometry uhd = plainGeometry(3840, 2160, 3840, 1920, 0);
    std::vector<Case> cases;
    for (double position : {0.02, 0.1, 0.25, 0.5, 0.77, 1.0, 1.25, 1.5, 1.6, 1.75, 1.9, 1.999, 2.0, 2.5})
        cases.push_back({position < 1 ? paddedHd : hd, 2.0, position});
    cases.push_back({hd, 1.0, 0.6});
    cases.push_back({hd, 10.0, 7.3});
    cases.push_back({hd, 250.0, 200.0});  // sine arguments in the thousands
    cases.push_back({uhd, 2.0, 1.6});
    cases.push_back({uhd, 2.0, 0.45});
    cases.push_back({uhd, 1.6, 1.6});
    for (SimdLevel level : fastLevels())
        for (const Case &c : cases)
            EXPECT_TRUE(sameAsScalar(level, c.g, 3, waveAt(c.duration, c.position)))
                << "duration " << c.duration << " position " << c.position;
}

TEST(WaveLevels, RandomGeometriesAndTimingsMatchScalar) {
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> duration(0.25, 5.0), share(-0.2, 1.3);
    const double odd[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          1e6, -3.0};
    for (SimdLevel level : fastLevels())
        for (int n = 0; n < 150; ++n) {
            const RandomGeometry g = randomGeometry(rng, 300);
            const double d = n % 25 == 7 ? odd[(n / 25) % 6] : duration(rng);
            const double p = n % 25 == 11 ? odd[(n / 25) % 6] : share(rng) * (std::isfinite(d) && d != 0 ? d : 1.0);
            EXPECT_TRUE(sameAsScalar(level, g, static_cast<uint32_t>(n), waveAt(d, p)))
                << "duration " << d << " position " << p;
        }
}

// A host may render into one of its sources; the whole-plane copy comes
// first, so with the to-frame as destination the disc blends the
// from-frame with itself.
TEST(WaveLevels, DestinationThatIsASourceMatchesScalar) {
    for (bool intoFrom : {true, false}) {
        TestPicture expected(333, 201, 340, 170), actual(333, 201, 340, 170), other(333, 201, 340, 170);
        other.fillPattern(intoFrom ? 2 : 1);
        for (SimdLevel level : supportedLevels()) {
            TestPicture &dst = level == SimdLevel::Scalar ? expected : actual;
            dst.fillPattern(intoFrom ? 1 : 2);
            ForcedLevel forced(level);
            TransFrame d = dst.frame(), o = other.frame();
            TransParams p = timing(2, 1.3);
            if (intoFrom)
                WaveProc(&d, &d, &o, &p);
            else
                WaveProc(&d, &o, &d, &p);
            if (level != SimdLevel::Scalar) {
                EXPECT_TRUE(actual.samePlanes(expected)) << levelName(level) << intoFrom;
            }
        }
    }
}

// The row ends of the destination come from the from-frame too, whichever
// way the walk takes it over.
TEST(WaveLevels, RowEndsAreTheFromFramesAtEveryLevel) {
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
        TestPicture expected(101, 77, 120, 64);
        for (SimdLevel level : supportedLevels()) {
            TestPicture dst(101, 77, 120, 64);
            scribble(dst, 3);
            ForcedLevel forced(level);
            TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
            TransParams p = timing(2, position);
            WaveProc(&d, &f, &t, &p);
            if (level == SimdLevel::Scalar) {
                expected = dst;
                for (int32_t r = 0; r < 77; ++r)
                    for (int32_t c = 101; c < 120; ++c) ASSERT_EQ(dst.y(r, c), from.y(r, c));
            } else {
                EXPECT_TRUE(dst.samePlanes(expected)) << levelName(level) << " position " << position;
            }
        }
    }
}

// Durations chosen so that one sample's value lies a hair above or below
// an integer: the fast sine cannot tell the weight there, and the exact
// one must be taken.  A small gain (step 7) takes the single-precision
// lanes, a large one (step 120) the double-precision lanes.
TEST(WaveLevels, ValuesNextToATruncationStepGetTheExactWeight) {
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
            for (SimdLevel level : supportedLevels()) {
                TestPicture dst(width, height);
                ForcedLevel forced(level);
                TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
                TransParams p = timing(duration, position);
                WaveProc(&d, &f, &t, &p);
                // Every sample at squared distance 169 carries the weight.
                EXPECT_EQ(dst.y(24 - 5, 32 - 12), weight) << levelName(level) << " step " << step;
                EXPECT_EQ(dst.y(24 + 12, 32 + 5), weight) << levelName(level) << " step " << step;
                EXPECT_EQ(dst.y(24 - 12, 32 + 5), weight) << levelName(level) << " step " << step;
                EXPECT_EQ(dst.y(24, 32 + 13), weight) << levelName(level) << " step " << step;
            }
        }
    }
}

// The segment blends of each level on every (from, to) pair under every
// weight, forwards and backwards, against the one truncating division.
TEST(WaveLevels, SegmentBlendsAreExactForEverySamplePairAndWeight) {
    struct Blends {
        SimdLevel level;
        WaveSegmentFn forward, backward;
    };
    std::vector<Blends> blends = {{SimdLevel::Sse2, waveForwardSse2, waveBackwardSse2}};
    if (bestSimdLevel() == SimdLevel::Avx2) blends.push_back({SimdLevel::Avx2, waveForwardAvx2, waveBackwardAvx2});
    constexpr int32_t kPairs = 65536;
    std::vector<uint8_t> from(kPairs), to(kPairs), weights(kPairs), dst(kPairs + 1);
    for (int32_t i = 0; i < kPairs; ++i) {
        from[i] = static_cast<uint8_t>(i & 255);
        to[i] = static_cast<uint8_t>(i >> 8);
    }
    for (int32_t w = 0; w <= 255; ++w) {
        std::fill(weights.begin(), weights.end(), static_cast<uint8_t>(w));
        // Backwards, one pair shifted per weight, so that each pair meets
        // each lane position of the reversed loads too.
        weights[static_cast<std::size_t>(w) * 97] = static_cast<uint8_t>(255 - w);
        for (const Blends &b : blends) {
            for (const bool backward : {false, true}) {
                dst[kPairs] = kPadByte;
                if (backward)
                    b.backward(dst.data(), from.data(), to.data(), weights.data() + kPairs - 1, kPairs);
                else
                    b.forward(dst.data(), from.data(), to.data(), weights.data(), kPairs);
                for (int32_t i = 0; i < kPairs; ++i) {
                    const int32_t weight = weights[backward ? kPairs - 1 - i : i];
                    ASSERT_EQ(dst[i], (weight * from[i] + (255 - weight) * to[i]) / 255)
                        << levelName(b.level) << (backward ? " backward" : " forward") << " weight " << weight
                        << " pair " << i;
                }
                ASSERT_EQ(dst[kPairs], kPadByte);
            }
        }
    }
}

}  // namespace
}  // namespace fadetype::test
