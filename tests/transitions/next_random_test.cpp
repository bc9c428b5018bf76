/*
 * Pins the random generator behind NextRandom to a model: its starting state, its sequence,
 * skipping ahead and its isolation per thread. The state belongs to the calling thread, so tests
 * that need a known start run on a fresh thread and carry results out through captured locals.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/random_lines.h"
#include "transitions/next_random.h"

namespace fadetype::test {
namespace {

TEST(NextRandom, AFreshThreadFollowsTheSequenceFromStateOne) {
    uint32_t before = 0;
    std::vector<int32_t> draws;
    onFreshThread([&] {
        // Must be read inside the new thread and before the first draw; the caller's thread has a
        // state of its own.
        before = randomState();
        for (int k = 0; k < 5000; ++k) draws.push_back(NextRandom());
    });
    EXPECT_EQ(before, 1u);
    ASSERT_EQ(draws.size(), 5000u);
    EXPECT_EQ(draws[0], 41);
    EXPECT_EQ(draws[1], 18467);
    ModelGenerator model;
    for (int32_t draw : draws) ASSERT_EQ(draw, model.next());
}

TEST(NextRandom, SkippingEqualsDrawing) {
    for (uint32_t count : {0u, 1u, 2u, 3u, 1000u, 65537u, 1234567u}) {
        uint32_t drawn = 0, skipped = 0;
        onFreshThread([&] {
            // One draw first, so that skipping is tested from a state other than the initial 1.
            NextRandom();
            for (uint32_t k = 0; k < count; ++k) NextRandom();
            drawn = randomState();
        });
        onFreshThread([&] {
            NextRandom();
            skipRandomDraws(count);
            skipped = randomState();
        });
        EXPECT_EQ(skipped, drawn) << count;
    }
    // The sequence has period 2^32: one draw short of it, then one more,
    // comes back to the start.
    uint32_t state = 0;
    onFreshThread([&] {
        skipRandomDraws(UINT32_MAX);
        NextRandom();
        state = randomState();
    });
    EXPECT_EQ(state, 1u);
}

TEST(NextRandom, ThreadsNeverShareDraws) {
    NextRandom();  // this thread's draws must not reach the others
    // Compared again after both threads have finished, to show that 400000 draws elsewhere left
    // this state alone.
    const uint32_t mainState = randomState();
    constexpr int kDraws = 200000;
    std::vector<int32_t> a, b;
    std::thread first([&] {
        for (int k = 0; k < kDraws; ++k) a.push_back(NextRandom());
    });
    std::thread second([&] {
        for (int k = 0; k < kDraws; ++k) b.push_back(NextRandom());
    });
    first.join();
    second.join();
    ModelGenerator modelA, modelB;
    for (int k = 0; k < kDraws; ++k) {
        ASSERT_EQ(a[k], modelA.next()) << k;
        ASSERT_EQ(b[k], modelB.next()) << k;
    }
    EXPECT_EQ(randomState(), mainState);
}

}  // namespace
}  // namespace fadetype::test
