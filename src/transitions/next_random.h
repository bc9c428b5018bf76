// The random line dissolves' own pseudo-random generator: a linear
// congruential sequence whose state belongs to the calling thread.  Each
// thread starts at state 1; nothing ever seeds it, so the lines a frame
// shows depend only on how many draws the thread has made before.
#pragma once

#include <cstdint>

namespace fadetype {

// One draw: state = state * 214013 + 2531011 (mod 2^32); the result is
// bits 16..30 of the new state, 0..32767.  A fresh thread draws 41, then
// 18467.
int32_t NextRandom();

// Advances the calling thread's state by `count` draws whose results are
// not needed, in a number of steps that grows with log2(count) only.
void skipRandomDraws(uint32_t count);

// The calling thread's state, for tests: 1 before the thread's first draw.
uint32_t randomState();

}  // namespace fadetype
