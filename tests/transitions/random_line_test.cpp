/*
 * Checks the two random line renderers, which draw one random number per row or column and compare
 * it with a threshold to show that line from either the from-frame or the to-frame. The threshold
 * comes from the position after SineEase and then CubicEase, and that eased position is stored
 * back in the parameters. Renders run on new threads, whose generators start at state 1, so a
 * ModelGenerator can predict both the picture and the final state. Comparing states also catches a
 * wrong number of draws that the picture would hide.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "curves/curves.h"
#include "support/random_lines.h"
#include "support/test_picture.h"
#include "transitions/next_random.h"
#include "transitions/random_line.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rows selects HRandomLineProc, which takes one draw per row; Columns selects VRandomLineProc,
// whose draws also cover the padding columns up to the pitch.
enum class Lines { Rows, Columns };

TransProc procOf(Lines lines) { return lines == Lines::Rows ? HRandomLineProc : VRandomLineProc; }

// Three pictures of one geometry with distinct sample patterns.
struct Scene {
    TestPicture from, to, dst;
    Scene(int32_t width, int32_t height, int32_t pitchY, int32_t pitchUV)
        : from(width, height, pitchY, pitchUV), to(width, height, pitchY, pitchUV),
          dst(width, height, pitchY, pitchUV) {
        // Different seeds let a sample show which frame it came from, and the destination's own
        // pattern exposes samples that were not written.
        from.fillPattern(11);
        to.fillPattern(22);
        dst.fillPattern(33);
    }
};

// Renders once on a fresh thread and returns that thread's generator state
// afterwards.  `adjust` may change the destination record before the call.
template <class Adjust>
uint32_t renderFresh(Lines lines, Scene &scene, TransParams &params, Adjust adjust) {
    uint32_t state = 0;
    // The generator state is per thread, so rendering and reading the state have to happen in the
    // same lambda.
    onFreshThread([&] {
        TransFrame d = scene.dst.frame(), f = scene.from.frame(), t = scene.to.frame();
        adjust(d);
        procOf(lines)(&d, &f, &t, &params);
        state = randomState();
    });
    return state;
}
uint32_t renderFresh(Lines lines, Scene &scene, TransParams &params) {
    return renderFresh(lines, scene, params, [](TransFrame &) {});
}

// Compares bits rather than values: a NaN matches the same NaN, while 0.0 and -0.0 differ.
bool samePosition(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct PictureCase {
    Lines lines;
    int32_t width, height, pitchY, pitchUV;
    double duration, position;
};

class RandomLinePictures : public ::testing::TestWithParam<PictureCase> {};

// Two calls in a row on a fresh thread: each picture is the one the model
// generator predicts, the second continuing the first one's draws, and the
// position comes back eased.
TEST_P(RandomLinePictures, MatchTheModelGenerator) {
    const PictureCase c = GetParam();
    Scene scene(c.width, c.height, c.pitchY, c.pitchUV);
    TestPicture first = scene.dst;
    // p2 is copied before any render. Reusing p1 for the second call would ease an already eased
    // position and change the threshold.
    TransParams p1 = timing(c.duration, c.position), p2 = p1;
    uint32_t state = 0;
    onFreshThread([&] {
        TransFrame d = scene.dst.frame(), f = scene.from.frame(), t = scene.to.frame();
        procOf(c.lines)(&d, &f, &t, &p1);
        // A snapshot, since the second call renders into the same destination.
        first = scene.dst;
        procOf(c.lines)(&d, &f, &t, &p2);
        state = randomState();
    });

    const double eased = CubicEase(SineEase(c.position, c.duration), c.duration);
    EXPECT_TRUE(samePosition(p1.position, eased)) << p1.position << " vs " << eased;
    EXPECT_TRUE(samePosition(p2.position, eased));
    const int32_t e = modelThreshold(eased, c.duration);
    // Columns draw for the whole luma pitch, which is at least the width in each of these cases. A
    // 7 x 5 picture with pitch 9 takes 5 draws by rows and 9 by columns.
    const int32_t draws = c.lines == Lines::Rows ? c.height : c.pitchY;
    const bool byRow = c.lines == Lines::Rows;
    ModelGenerator model;
    // The order of these two calls matters: the model's state carries over, as the thread's does
    // between the two renders.
    const std::vector<bool> firstLines = drawLines(model, draws, e);
    const std::vector<bool> secondLines = drawLines(model, draws, e);
    EXPECT_TRUE(first.samePlanes(expectedLines(scene.from, scene.to, c.pitchY, c.pitchUV, byRow, firstLines)));
    EXPECT_TRUE(scene.dst.samePlanes(expectedLines(scene.from, scene.to, c.pitchY, c.pitchUV, byRow, secondLines)));
    // Equal only if both renders together took exactly 2 * draws numbers, including those for
    // padding columns that decide no visible sample.
    EXPECT_EQ(state, model.state);
}

// The threshold e depends on position / duration: 12 of 30 is 0.4 and gives 224, 6 of 10 gives
// 776. At e = 0 only 17 of 32768 draws pick the to-frame, so 4000 columns contain about two such
// lines on average; a narrow picture would usually contain none.
INSTANTIATE_TEST_SUITE_P(
    Geometries, RandomLinePictures,
    ::testing::Values(
        // odd sizes with row padding, e = 500
        PictureCase{Lines::Rows, 7, 5, 9, 6, 1, 0.5}, PictureCase{Lines::Columns, 7, 5, 9, 6, 1, 0.5},
        // e = 224, 776, 940
        PictureCase{Lines::Rows, 5, 64, 8, 4, 30, 12}, PictureCase{Lines::Columns, 64, 3, 70, 40, 10, 6},
        PictureCase{Lines::Columns, 1, 1, 1, 1, 1, 0.7},
        // e = 0: only draws 0..16 show the to-frame
        PictureCase{Lines::Columns, 4000, 2, 4000, 2000, 1, 0.05},
        // every line shows the to-frame: the end, and before the start (no clamping)
        PictureCase{Lines::Rows, 6, 7, 6, 3, 2, 2}, PictureCase{Lines::Columns, 6, 7, 6, 3, 2, -1},
        PictureCase{Lines::Columns, 6, 4, 8, 5, 1, 0.9}));

TEST(RandomLine, ThresholdFollowsTheEasedPosition) {
    // Entry k - 1 belongs to k tenths of the duration. The curve is symmetric about 500, so
    // entries for k and 10 - k add up to 1000, as 224 + 776 do, and the length of the duration
    // does not matter.
    const int32_t expected[] = {0, 7, 60, 224, 500, 776, 940, 993, 1000};
    for (double d : {1.0, 7.0, 30.0, 0.001})
        for (int k = 1; k <= 9; ++k) {
            const double eased = CubicEase(SineEase(k * d / 10, d), d);
            EXPECT_EQ(lineThreshold(eased, d), expected[k - 1]) << k << " / 10 of " << d;
        }
    // Ratios that fit no int32_t have fixed results: NaN gives -1, which selects no to-lines, and
    // infinite ratios go to the nearest end of the range. 1e300 / 1e-300 overflows to infinity and
    // so gives INT32_MAX.
    EXPECT_EQ(lineThreshold(kNaN, 1), -1);
    EXPECT_EQ(lineThreshold(1, 0), INT32_MAX);
    EXPECT_EQ(lineThreshold(-kInf, 1), INT32_MIN);
    EXPECT_EQ(lineThreshold(1e300, 1e-300), INT32_MAX);
}

TEST(RandomLine, ShareOfToLinesPerThreshold) {
    struct Share {
        int32_t e, toDraws;
    };
    for (Share s : {Share{INT32_MIN, 0}, Share{-1, 0}, Share{0, 17}, Share{1, 50}, Share{500, 16400},
                    Share{999, 32751}, Share{1000, 32768}, Share{INT32_MAX, 32768}}) {
        int32_t to = 0;
        // A weight of 0 means the line shows the to-frame. Going through all 32768 possible draws
        // makes the share exact: 16400 at e = 500, slightly over half.
        for (int32_t x = 0; x <= 32767; ++x) to += lineWeight(x, s.e) == 0;
        EXPECT_EQ(to, s.toDraws) << s.e;
    }
}

TEST(RandomLine, StartCopiesTheFromFrameWithoutDrawing) {
    for (Lines lines : {Lines::Rows, Lines::Columns})
        for (double start : {0.0, -0.0}) {
            Scene scene(7, 5, 10, 5);
            TransParams p = timing(3, start);
            // State 1 is the untouched starting state, so not a single draw was taken.
            EXPECT_EQ(renderFresh(lines, scene, p), 1u);
            EXPECT_TRUE(scene.dst.samePlanes(scene.from));
            EXPECT_EQ(p.position, 0.0);
        }
}

// Timings without a threshold keep the from-frame, and every line still
// takes its draw.
TEST(RandomLine, TimingsWithoutAThresholdKeepTheFromFrame) {
    struct Timing {
        double duration, position;
    };
    for (Lines lines : {Lines::Rows, Lines::Columns})
        for (Timing t : {Timing{0, 0.5}, Timing{0, 0}, Timing{1, kNaN}, Timing{kInf, 1}, Timing{1, 1e300}}) {
            Scene scene(7, 5, 9, 6);
            TransParams p = timing(t.duration, t.position);
            const uint32_t state = renderFresh(lines, scene, p);
            EXPECT_TRUE(std::isnan(p.position)) << t.duration << ", " << t.position;
            EXPECT_TRUE(scene.dst.samePlanes(scene.from)) << t.duration << ", " << t.position;
            ModelGenerator model;
            // Only the number of draws matters here, so the resulting lines are dropped and the
            // threshold 0 is arbitrary.
            drawLines(model, lines == Lines::Rows ? 5 : 9, 0);
            EXPECT_EQ(state, model.state);
        }
}

// Records the Parts leave open: pitches below the width, empty pictures,
// pitches far beyond the width.  `pitchY` is set in the destination record
// only; a single row keeps every address inside the picture.
TEST(RandomLine, DrawCountsForUnusualGeometries) {
    struct Shape {
        Lines lines;
        int32_t width, height, pitchY, draws;
    };
    // Columns take the larger of width and pitch: width 6 with pitch 3, 0 or -4 still takes 6
    // draws, and width 0 with pitch 10 takes 10. Even a height of 0 leaves the column draws in
    // place, whereas rows take exactly the height.
    const Shape cases[] = {
        {Lines::Columns, 6, 1, 3, 6},      {Lines::Columns, 6, 1, 0, 6},
        {Lines::Columns, 6, 1, -4, 6},     {Lines::Columns, 5, 1, 1000003, 1000003},
        {Lines::Columns, 0, 3, 10, 10},    {Lines::Columns, 4, 0, 9, 9},
        {Lines::Rows, 0, 4, 4, 4},         {Lines::Rows, 4, 0, 4, 0},
    };
    for (const Shape &g : cases) {
        Scene scene(g.width, g.height, g.width, -1);
        TransParams p = timing(1, 0.5);
        const uint32_t state = renderFresh(g.lines, scene, p, [&](TransFrame &d) { d.pitchY = g.pitchY; });
        ModelGenerator model;
        const std::vector<bool> lines = drawLines(model, g.draws, 500);
        EXPECT_EQ(state, model.state) << g.width << " x " << g.height << " pitch " << g.pitchY;
        EXPECT_TRUE(scene.dst.samePlanes(
            expectedLines(scene.from, scene.to, g.width, -1, g.lines == Lines::Rows, lines)))
            << g.width << " x " << g.height << " pitch " << g.pitchY;
    }
}

// A mask wider than the stack buffer comes from the free store; without
// it, the banded walk must give the same picture and the same state.
TEST(RandomLine, WideColumnMaskWithAndWithoutTheFreeStore) {
    // Two full stack buffers plus three columns, so the width is not a multiple of the buffer
    // size. The four padding columns take draws as well.
    const int32_t width = 2 * kStackMaskColumns + 3, pitchY = width + 4;
    Scene withStore(width, 5, pitchY, width / 2 + 5), without(width, 5, pitchY, width / 2 + 5);
    TransParams p = timing(1, 0.5), q = p;
    const uint32_t stored = renderFresh(Lines::Columns, withStore, p);
    // This switch outlives the call, so it is turned off again right after the render; otherwise
    // later tests would run without the free store too.
    denyWideColumnMasks(true);
    const uint32_t banded = renderFresh(Lines::Columns, without, q);
    denyWideColumnMasks(false);

    ModelGenerator model;
    const std::vector<bool> lines = drawLines(model, pitchY, 500);
    EXPECT_TRUE(withStore.dst.samePlanes(expectedLines(withStore.from, withStore.to, pitchY, width / 2 + 5, false, lines)));
    EXPECT_TRUE(without.dst.samePlanes(withStore.dst));
    EXPECT_EQ(stored, model.state);
    EXPECT_EQ(banded, model.state);
}

// Renders on two threads at once: each thread's pictures follow its own
// sequence from state 1.
TEST(RandomLine, ConcurrentThreadsDrawTheirOwnSequences) {
    constexpr int kCalls = 20;
    Scene rows(9, 11, 12, 6), columns(9, 11, 12, 6);
    uint32_t rowState = 0, columnState = 0;
    auto run = [](Lines lines, Scene &scene, uint32_t &state) {
        // The scene and state are captured by reference and belong to the test body, which joins
        // both threads before reading them.
        return [&scene, &state, lines] {
            TransFrame d = scene.dst.frame(), f = scene.from.frame(), t = scene.to.frame();
            for (int k = 0; k < kCalls; ++k) {
                // A new record for each call, because the renderer replaces the position with its
                // eased value.
                TransParams p = timing(1, 0.5);
                procOf(lines)(&d, &f, &t, &p);
            }
            state = randomState();
        };
    };
    std::thread a(run(Lines::Rows, rows, rowState)), b(run(Lines::Columns, columns, columnState));
    a.join();
    b.join();

    ModelGenerator rowModel, columnModel;
    std::vector<bool> rowLines, columnLines;
    // Each call overwrites the whole picture, so only the lines of the last round are kept for
    // comparison, while the models advance through all 20 rounds: 220 draws for rows, 240 for
    // columns.
    for (int k = 0; k < kCalls; ++k) {
        rowLines = drawLines(rowModel, 11, 500);
        columnLines = drawLines(columnModel, 12, 500);
    }
    EXPECT_EQ(rowState, rowModel.state);
    EXPECT_EQ(columnState, columnModel.state);
    EXPECT_TRUE(rows.dst.samePlanes(expectedLines(rows.from, rows.to, 12, 6, true, rowLines)));
    EXPECT_TRUE(columns.dst.samePlanes(expectedLines(columns.from, columns.to, 12, 6, false, columnLines)));
}

}  // namespace
}  // namespace fadetype::test
