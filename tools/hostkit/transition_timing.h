// The timing record of frame k of a transition of n frames, shared by
// every host in this tree (transhost, the MLT module) so that they hand the
// module the same doubles, computed in the same order, for the same frames.
#pragma once

#include <cstdint>

namespace hostkit {

// n frames at rateNum / rateDen frames per second, in seconds.
inline double durationOfFrames(int64_t n, int64_t rateNum, int64_t rateDen) {
    return static_cast<double>(n) * static_cast<double>(rateDen) / static_cast<double>(rateNum);
}

// Where frame k of n sits: duration * k / (n - 1), and 0 when n is 1.
inline double framePosition(double duration, int64_t k, int64_t n) {
    if (n <= 1) return 0.0;
    return duration * static_cast<double>(k) / static_cast<double>(n - 1);
}

}  // namespace hostkit
