#include "transitions/next_random.h"

namespace fadetype {
namespace {

constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

thread_local uint32_t threadState = 1;

}  // namespace

int32_t NextRandom() {
    threadState = threadState * kMultiplier + kIncrement;
    return static_cast<int32_t>((threadState >> 16) & 0x7FFFu);
}

// n steps of x -> a x + c form the affine map x -> A x + C; it is built
// by squaring the one-step map, composing in the powers that n's bits
// select.  Unsigned arithmetic keeps everything modulo 2^32.
void skipRandomDraws(uint32_t count) {
    uint32_t totalMultiplier = 1, totalIncrement = 0;
    uint32_t stepMultiplier = kMultiplier, stepIncrement = kIncrement;
    for (; count != 0; count >>= 1) {
        if (count & 1u) {
            totalMultiplier = totalMultiplier * stepMultiplier;
            totalIncrement = totalIncrement * stepMultiplier + stepIncrement;
        }
        stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
        stepMultiplier = stepMultiplier * stepMultiplier;
    }
    threadState = threadState * totalMultiplier + totalIncrement;
}

uint32_t randomState() { return threadState; }

}  // namespace fadetype
