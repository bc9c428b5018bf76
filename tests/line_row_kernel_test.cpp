/*
 * Compares the row kernels of the random line dissolves at each fast level with the scalar rows,
 * which serve as the reference. The first tests run over all sample pairs and weights, the next
 * over row lengths and alignments, then over destinations that overlap a source. The last test
 * goes through the two transition procs and compares whole pictures, so it also covers how the
 * renderers use the kernels.
 */
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/simd_levels.h"
#include "transitions/renderers.h"

namespace fadetype::test {
namespace {

// 256 rows of every (from, to) sample pair: row s gives sample pair i the
// weight (i * 7 + s) & 255, so every pair meets every weight byte.
struct AllTriples {
    // 256 from-values times 256 to-values, one row holding each pair once.
    static constexpr std::size_t kPairs = 65536;
    std::vector<uint8_t> from, to;
    AllTriples() : from(kPairs), to(kPairs) {
        for (std::size_t i = 0; i < kPairs; ++i) {
            // The low byte of the index is the from-sample and the high byte the to-sample: i =
            // 0x1234 gives from 0x34 and to 0x12.
            from[i] = static_cast<uint8_t>(i & 255);
            to[i] = static_cast<uint8_t>(i >> 8);
        }
    }
    // The cast keeps the sum modulo 256: i = 100, s = 0 gives 700 - 512 = 188. Neighbouring
    // samples get weights 7 apart, so a kernel that applied one weight to a whole vector would be
    // caught.
    static uint8_t weight(std::size_t i, std::size_t s) { return static_cast<uint8_t>(i * 7 + s); }
};

TEST(LineRowKernels, OneWeightRowsMatchScalarForEveryWeightAndSamplePair) {
    const AllTriples all;
    std::vector<uint8_t> expected(AllTriples::kPairs), actual(AllTriples::kPairs);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int w = 0; w <= 255; ++w) {
        const auto weight = static_cast<uint8_t>(w);
        lineRowScalar(expected.data(), all.from.data(), all.to.data(), AllTriples::kPairs, weight);
        for (SimdLevel level : fastLevels()) {
            kernelsFor(level).lineRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs, weight);
            ASSERT_EQ(actual, expected) << levelName(level) << " weight " << w;
        }
    }
}

TEST(LineRowKernels, MaskedRowsMatchScalarForEveryMaskByteAndSamplePair) {
    const AllTriples all;
    std::vector<uint8_t> lumaMask(AllTriples::kPairs), chromaMask(2 * AllTriples::kPairs);
    std::vector<uint8_t> expected(AllTriples::kPairs), actual(AllTriples::kPairs);
    for (std::size_t s = 0; s < 256; ++s) {
        for (std::size_t i = 0; i < AllTriples::kPairs; ++i) {
            lumaMask[i] = AllTriples::weight(i, s);
            chromaMask[2 * i] = lumaMask[i];
            // The complement differs from the even entry in every bit, so a kernel that picks up
            // an odd entry gives a wrong sample wherever from and to differ. For s = 0, i = 1 the
            // entries are 7 and 248.
            chromaMask[2 * i + 1] = static_cast<uint8_t>(~lumaMask[i]);  // the odd entries must not count
        }
        maskedLumaRowScalar(expected.data(), all.from.data(), all.to.data(), AllTriples::kPairs, lumaMask.data());
        for (SimdLevel level : fastLevels()) {
            kernelsFor(level).maskedLumaRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs,
                                            lumaMask.data());
            ASSERT_EQ(actual, expected) << levelName(level) << " luma, shift " << s;
            kernelsFor(level).maskedChromaRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs,
                                              chromaMask.data());
            // The luma row's expected bytes serve here too: chroma sample i takes mask entry 2i,
            // which was set to lumaMask[i].
            ASSERT_EQ(actual, expected) << levelName(level) << " chroma, shift " << s;
        }
    }
}

// The tails are right and nothing past the row's end is written; the
// chroma kernel reads no mask entry past 2 * count - 2 (the mask is as
// short as that in the renderer).
TEST(LineRowKernels, WriteExactlyTheRowAtEveryLengthAndAlignment) {
    // Weight 0 copies to, 255 copies from, and 0x5A mixes bits of both.
    for (uint8_t weight : {uint8_t{0}, uint8_t{255}, uint8_t{0x5A}})
        expectRowsMatchScalarAtEveryLengthAndAlignment(
            [weight](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *,
                     std::size_t n) { k.lineRow(dst, from, to, n, weight); });
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *mask,
           std::size_t n) { k.maskedLumaRow(dst, from, to, n, mask); });
    // For n = 5 the copied mask has nine entries, 0 to 8. An empty row is handled apart because 2
    // * n - 1 would wrap around in std::size_t.
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *mask,
           std::size_t n) {
            // The mask ends right after entry 2n - 2, as a heap block would.
            std::vector<uint8_t> shortMask(mask, mask + (n == 0 ? 0 : 2 * n - 1));
            k.maskedChromaRow(dst, from, to, n, shortMask.data());
        });
}

// A destination that is one of the sources, as the renderers allow.
TEST(LineRowKernels, RowsMayBeWrittenInPlace) {
    // The mask is twice the row length for the chroma kernel, which takes every second entry; the
    // luma kernel uses the first 100.
    std::vector<uint8_t> from(100), to(100), mask(200);
    for (std::size_t i = 0; i < 200; ++i) mask[i] = static_cast<uint8_t>(i * 37);
    for (std::size_t i = 0; i < 100; ++i) {
        from[i] = static_cast<uint8_t>(i * 11);
        to[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    for (SimdLevel level : supportedLevels()) {
        const RowKernels &k = kernelsFor(level);
        // Only the copy is overwritten, so from and to stay intact for the scalar reference and
        // for the next level.
        std::vector<uint8_t> expected(100), inPlace = from;
        maskedLumaRowScalar(expected.data(), from.data(), to.data(), 100, mask.data());
        k.maskedLumaRow(inPlace.data(), inPlace.data(), to.data(), 100, mask.data());
        EXPECT_EQ(inPlace, expected) << levelName(level);
        // Now the destination is the other source, so both kinds of overlap are covered.
        inPlace = to;
        maskedChromaRowScalar(expected.data(), from.data(), to.data(), 100, mask.data());
        k.maskedChromaRow(inPlace.data(), from.data(), inPlace.data(), 100, mask.data());
        EXPECT_EQ(inPlace, expected) << levelName(level);
        inPlace = from;
        // Weight 0 must replace every from-sample with the to-sample, so to itself is the expected
        // row.
        k.lineRow(inPlace.data(), inPlace.data(), to.data(), 100, 0);
        EXPECT_EQ(inPlace, to) << levelName(level);
    }
}

// Each render runs on a fresh thread, so both levels draw the same lines.
TEST(RandomLineLevels, EveryLevelRendersTheScalarPicture) {
    // The fixed seed repeats the same geometries and positions on each run of a build, so a
    // failure can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> share(0.05, 0.95);
    for (TransProc proc : {&HRandomLineProc, &VRandomLineProc})
        for (SimdLevel level : fastLevels())
            for (int n = 0; n < 30; ++n) {
                const RandomGeometry g = randomGeometry(rng, 300);
                // The first render of each series sits exactly at the start, where the random
                // share, kept between 0.05 and 0.95, would not land.
                const double p = n == 0 ? 0.0 : share(rng);
                EXPECT_TRUE(sameAsScalar(level, g, static_cast<uint32_t>(n), [&](TransFrame *dst, TransFrame *f, TransFrame *t) {
                    // The join has to come before the lambda returns: the thread uses dst, f and t
                    // by reference, and the picture must be complete before it is compared.
                    std::thread([&] {
                        TransParams params = timing(1.0, p);
                        proc(dst, f, t, &params);
                    }).join();
                })) << (proc == &HRandomLineProc ? "rows" : "columns") << " position " << p;
            }
}

}  // namespace
}  // namespace fadetype::test
