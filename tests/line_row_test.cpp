#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/line_row.h"

namespace fadetype::test {
namespace {

// The kernels' contract is the bitwise choice for any weight byte; 0 and
// 255 give the whole from- or to-sample.
TEST(LineRowKernels, ChooseBitsByTheWeight) {
    const std::vector<uint8_t> from = {0x12, 0xFF, 0x00, 0xA5, 0x3C, 0x81, 0x7E};
    const std::vector<uint8_t> to = {0xED, 0x00, 0xFF, 0x5A, 0xC3, 0x18, 0x66};
    const std::vector<uint8_t> mask = {255, 0, 0x0F, 255, 0, 0xF0, 255};
    const std::size_t n = from.size();
    std::vector<uint8_t> dst(n + 1, 0x77);

    for (uint8_t w : {uint8_t{0}, uint8_t{255}, uint8_t{0x0F}}) {
        lineRowScalar(dst.data(), from.data(), to.data(), n, w);
        for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(dst[j], (from[j] & w) | (to[j] & ~w & 0xFF)) << j;
    }
    maskedLumaRowScalar(dst.data(), from.data(), to.data(), n, mask.data());
    for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(dst[j], (from[j] & mask[j]) | (to[j] & ~mask[j] & 0xFF)) << j;
    maskedChromaRowScalar(dst.data(), from.data(), to.data(), 4, mask.data());
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(dst[c], (from[c] & mask[2 * c]) | (to[c] & ~mask[2 * c] & 0xFF)) << c;
    EXPECT_EQ(dst[n], 0x77) << "nothing past the count is written";

    // A destination that is one of the sources.
    std::vector<uint8_t> inPlace = from;
    maskedLumaRowScalar(inPlace.data(), inPlace.data(), to.data(), n, mask.data());
    EXPECT_EQ(inPlace[1], to[1]);
    EXPECT_EQ(inPlace[0], from[0]);
}

}  // namespace
}  // namespace fadetype::test
