// The floor a renderer is measured against: the least work a pass can do
// that reads whole source frames and writes one destination frame.  The
// benchmarks and `transhost check` both hold renderers against it.
#pragma once

#include <fadetype/fadetype.h>

namespace checker {

// Reads every plane of `a` (and of `b` when it is given) and writes every
// plane of `dst`, one vector at a time, at the best level of the machine.
// The frames have contiguous planes (pitch equal to the row).
void floorPass(const TransFrame &dst, const TransFrame &a, const TransFrame *b);

}  // namespace checker
