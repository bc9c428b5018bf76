// The rows of the random line dissolves: the scalar rows' bytes, and each
// fast level against them.
#include <vector>

#include <gtest/gtest.h>

#include "kernels/row_kernels.h"
#include "support/level_test.h"

namespace fadetype::test {
namespace {

// The bitwise choice for any weight byte; 0 and 255 give the whole to- or
// from-sample.  Literal bytes.
TEST(LineRowScalar, ChooseBitsByTheWeight) {
    const uint8_t from[] = {0x12, 0xFF, 0x00, 0xA5, 0x3C, 0x81, 0x7E};
    const uint8_t to[] = {0xED, 0x00, 0xFF, 0x5A, 0xC3, 0x18, 0x66};
    const uint8_t mask[] = {255, 0, 0x0F, 255, 0, 0xF0, 255};
    constexpr std::size_t n = 7;
    const auto row = [](std::vector<uint8_t> bytes) { return bytes; };
    std::vector<uint8_t> dst(n + 1, 0x77);

    lineRowScalar(dst.data(), from, to, n, 0);
    EXPECT_EQ(dst, row({0xED, 0x00, 0xFF, 0x5A, 0xC3, 0x18, 0x66, 0x77}));
    lineRowScalar(dst.data(), from, to, n, 255);
    EXPECT_EQ(dst, row({0x12, 0xFF, 0x00, 0xA5, 0x3C, 0x81, 0x7E, 0x77}));
    lineRowScalar(dst.data(), from, to, n, 0x0F);
    EXPECT_EQ(dst, row({0xE2, 0x0F, 0xF0, 0x55, 0xCC, 0x11, 0x6E, 0x77}));
    maskedLumaRowScalar(dst.data(), from, to, n, mask);
    EXPECT_EQ(dst, row({0x12, 0x00, 0xF0, 0xA5, 0xC3, 0x88, 0x7E, 0x77}));
    // Chroma sample c takes the weight mask[2c]: 255, 0x0F, 0, 255.
    std::vector<uint8_t> chroma(5, 0x77);
    maskedChromaRowScalar(chroma.data(), from, to, 4, mask);
    EXPECT_EQ(chroma, row({0x12, 0x0F, 0xFF, 0xA5, 0x77}));
}

// 256 rows of every (from, to) sample pair: row s gives sample pair i the
// weight (i * 7 + s) & 255, so every pair meets every weight byte.
struct AllTriples {
    static constexpr std::size_t kPairs = 65536;
    std::vector<uint8_t> from, to;
    AllTriples() : from(kPairs), to(kPairs) {
        for (std::size_t i = 0; i < kPairs; ++i) {
            from[i] = static_cast<uint8_t>(i & 255);
            to[i] = static_cast<uint8_t>(i >> 8);
        }
    }
    static uint8_t weight(std::size_t i, std::size_t s) { return static_cast<uint8_t>(i * 7 + s); }
};

using LineRowKernels = AtFastLevel;

TEST_P(LineRowKernels, OneWeightRowsMatchScalarForEveryWeightAndSamplePair) {
    const AllTriples all;
    std::vector<uint8_t> expected(AllTriples::kPairs), actual(AllTriples::kPairs);
    for (int w = 0; w <= 255; ++w) {
        const auto weight = static_cast<uint8_t>(w);
        lineRowScalar(expected.data(), all.from.data(), all.to.data(), AllTriples::kPairs, weight);
        kernels().lineRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs, weight);
        ASSERT_EQ(actual, expected) << "weight " << w;
    }
}

TEST_P(LineRowKernels, MaskedRowsMatchScalarForEveryMaskByteAndSamplePair) {
    const AllTriples all;
    std::vector<uint8_t> lumaMask(AllTriples::kPairs), chromaMask(2 * AllTriples::kPairs);
    std::vector<uint8_t> expected(AllTriples::kPairs), actual(AllTriples::kPairs);
    for (std::size_t s = 0; s < 256; ++s) {
        for (std::size_t i = 0; i < AllTriples::kPairs; ++i) {
            lumaMask[i] = AllTriples::weight(i, s);
            chromaMask[2 * i] = lumaMask[i];
            chromaMask[2 * i + 1] = static_cast<uint8_t>(~lumaMask[i]);  // the odd entries must not count
        }
        maskedLumaRowScalar(expected.data(), all.from.data(), all.to.data(), AllTriples::kPairs, lumaMask.data());
        kernels().maskedLumaRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs,
                                lumaMask.data());
        ASSERT_EQ(actual, expected) << "luma, shift " << s;
        kernels().maskedChromaRow(actual.data(), all.from.data(), all.to.data(), AllTriples::kPairs,
                                  chromaMask.data());
        ASSERT_EQ(actual, expected) << "chroma, shift " << s;
    }
}

// The tails are right and nothing past the row's end is written; the
// chroma kernel reads no mask entry past 2 * count - 2 (the mask is as
// short as that in the renderer).
TEST_P(LineRowKernels, WriteExactlyTheRowAtEveryLengthAndAlignment) {
    for (uint8_t weight : {uint8_t{0}, uint8_t{255}, uint8_t{0x5A}})
        expectRowsMatchScalarAtEveryLengthAndAlignment(
            level(), [weight](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *,
                     std::size_t n) { k.lineRow(dst, from, to, n, weight); });
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        level(), [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *mask,
                    std::size_t n) { k.maskedLumaRow(dst, from, to, n, mask); });
    expectRowsMatchScalarAtEveryLengthAndAlignment(
        level(), [](const RowKernels &k, uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *mask,
                    std::size_t n) {
            // The mask ends right after entry 2n - 2, as a heap block would.
            std::vector<uint8_t> shortMask(mask, mask + (n == 0 ? 0 : 2 * n - 1));
            k.maskedChromaRow(dst, from, to, n, shortMask.data());
        });
}

// A destination that is one of the sources, as the renderers allow.
TEST(LineRowsInPlace, EveryLevelMayWriteOverASource) {
    std::vector<uint8_t> from(100), to(100), mask(200);
    for (std::size_t i = 0; i < 200; ++i) mask[i] = static_cast<uint8_t>(i * 37);
    for (std::size_t i = 0; i < 100; ++i) {
        from[i] = static_cast<uint8_t>(i * 11);
        to[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    for (SimdLevel level : supportedLevels()) {
        const RowKernels &k = kernelsFor(level);
        std::vector<uint8_t> expected(100), inPlace = from;
        maskedLumaRowScalar(expected.data(), from.data(), to.data(), 100, mask.data());
        k.maskedLumaRow(inPlace.data(), inPlace.data(), to.data(), 100, mask.data());
        EXPECT_EQ(inPlace, expected) << levelName(level);
        inPlace = to;
        maskedChromaRowScalar(expected.data(), from.data(), to.data(), 100, mask.data());
        k.maskedChromaRow(inPlace.data(), from.data(), inPlace.data(), 100, mask.data());
        EXPECT_EQ(inPlace, expected) << levelName(level);
        inPlace = from;
        k.lineRow(inPlace.data(), inPlace.data(), to.data(), 100, 0);
        EXPECT_EQ(inPlace, to) << levelName(level);
    }
}

FADETYPE_AT_FAST_LEVELS(LineRowKernels);

}  // namespace
}  // namespace fadetype::test
