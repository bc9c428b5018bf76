// The numbers every layer shares: pi, and the conversions from the
// double-precision values to integers.  A plain cast of a double outside
// the int range (or of a NaN) is undefined in C++, so every such
// conversion in the module goes through these.
#pragma once

#include <cstdint>

namespace fadetype {

// The double nearest to pi, the one value of pi in the module (the fast
// sines' constants are formed from it); 2 pi is formed as 2.0 times it.
inline constexpr double kPi = 3.141592653589793;

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
inline int32_t truncateSaturated(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A blend weight: truncation toward zero, limited to 0..255; NaN gives 0.
inline int32_t truncateWeight(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<int32_t>(value);
}

}  // namespace fadetype
