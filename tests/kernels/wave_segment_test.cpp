// The segment blends of the "Wave" row walks on every (from, to) pair under
// every weight, forwards and backwards, against the one truncating
// division.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/x86/avx2_kernels.h"
#include "kernels/x86/sse2_kernels.h"
#include "support/level_test.h"

namespace fadetype::test {
namespace {

using WaveSegmentBlends = AtFastLevel;
using WaveSegmentFn = decltype(&waveForwardSse2);

TEST_P(WaveSegmentBlends, AreExactForEverySamplePairAndWeight) {
    const WaveSegmentFn forward = level() == SimdLevel::Sse2 ? waveForwardSse2 : waveForwardAvx2;
    const WaveSegmentFn backward = level() == SimdLevel::Sse2 ? waveBackwardSse2 : waveBackwardAvx2;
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
        for (const bool isBackward : {false, true}) {
            dst[kPairs] = kPadByte;
            if (isBackward)
                backward(dst.data(), from.data(), to.data(), weights.data() + kPairs - 1, kPairs);
            else
                forward(dst.data(), from.data(), to.data(), weights.data(), kPairs);
            for (int32_t i = 0; i < kPairs; ++i) {
                const int32_t weight = weights[isBackward ? kPairs - 1 - i : i];
                ASSERT_EQ(dst[i], (weight * from[i] + (255 - weight) * to[i]) / 255)
                    << (isBackward ? "backward" : "forward") << " weight " << weight << " pair " << i;
            }
            ASSERT_EQ(dst[kPairs], kPadByte);
        }
    }
}

FADETYPE_AT_FAST_LEVELS(WaveSegmentBlends);

}  // namespace
}  // namespace fadetype::test
