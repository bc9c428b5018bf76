// The instruction-set levels this machine runs, by name; for tests and the
// fuzzer alike (no test framework here).
#pragma once

#include <vector>

#include "kernels/simd_level.h"

namespace fadetype::test {

// Every level this machine runs, scalar first.
inline std::vector<SimdLevel> supportedLevels() {
    std::vector<SimdLevel> levels;
    for (int l = 0; l <= static_cast<int>(bestSimdLevel()); ++l) levels.push_back(static_cast<SimdLevel>(l));
    return levels;
}

inline bool machineRuns(SimdLevel level) { return static_cast<int>(level) <= static_cast<int>(bestSimdLevel()); }

inline const char *levelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "sse2";
        default: return "avx2";
    }
}

}  // namespace fadetype::test
