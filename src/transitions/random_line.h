// Internals of the random line dissolves that the tests reach.
#pragma once

#include <cstdint>

namespace fadetype {

// Column masks of up to this many columns live on the stack.  Wider ones
// come from the free store, or, when it has no room, are drawn and used
// in bands of this many columns.
inline constexpr int32_t kStackMaskColumns = 16384;

// The share threshold e, 0..1000 within the transition:
// ((1000 * eased) / duration + 0.5) truncated.  Out of range it saturates,
// which keeps its meaning (below 0 no line, from 1000 on every line shows
// the to-frame); a NaN, which has none, gives -1: every line keeps the
// from-frame.
int32_t lineThreshold(double eased, double duration);

// One line's weight of the from-frame, 255 or 0: the draw (0..32767)
// scaled to 0..1000 and compared with the threshold.
uint8_t lineWeight(int32_t draw, int32_t threshold);

// Test hook: while set, every request for a wide mask is treated as
// failed, so that the banded walk runs.
void denyWideColumnMasks(bool deny);

}  // namespace fadetype
