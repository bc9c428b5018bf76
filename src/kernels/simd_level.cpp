#include "kernels/simd_level.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

namespace fadetype {
namespace {

// XCR0: bits 1 and 2 say the OS saves the SSE and AVX register state.
bool osSavesAvxState() {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0x6u) == 0x6u;
}

SimdLevel detectSimdLevel() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return SimdLevel::Sse2;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    if (!osxsave || !avx || !osSavesAvxState()) return SimdLevel::Sse2;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return SimdLevel::Sse2;
    return (b & bit_AVX2) != 0 ? SimdLevel::Avx2 : SimdLevel::Sse2;
}

// -1 until the first question; cpuid is slow under virtual machines.
constinit std::atomic<int> detected{-1};

}  // namespace

SimdLevel bestSimdLevel() {
    int level = detected.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(detectSimdLevel());
        detected.store(level, std::memory_order_relaxed);
    }
    return static_cast<SimdLevel>(level);
}

}  // namespace fadetype
