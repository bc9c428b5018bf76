// Exact division by 255 in 16-bit lanes.  For 0 <= x <= 65025 (any product
// of two 8-bit values) x / 255 equals (x * 0x8081) >> 23, so a lane's
// quotient is the high half of x * 0x8081 (mulhi_epu16) shifted right by 7.
#pragma once

#include <cstdint>

namespace fadetype {

inline constexpr uint16_t kDiv255Multiplier = 0x8081;
inline constexpr int kDiv255Shift = 7;

}  // namespace fadetype
