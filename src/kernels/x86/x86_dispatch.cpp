// The x86 side of the dispatch: which levels this processor runs, and the
// table's rows for them.  SSE2 is the baseline of every x86 target built
// (the 32-bit ones are compiled for it); AVX2 is taken when the processor
// and the operating system both support it.
#include <cpuid.h>

#include <cstdint>

#include "kernels/arch_kernels.h"
#include "kernels/x86/avx2_kernels.h"
#include "kernels/x86/sse2_kernels.h"

namespace fadetype {
namespace {

// Constant data, one row per level from SSE2 on, in the order of SimdLevel.
constexpr RowKernels kX86Kernels[] = {
    {SimdLevel::Sse2, fadeRowSse2, lineRowSse2, maskedLumaRowSse2, maskedChromaRowSse2, waveRowsSse2},
    {SimdLevel::Avx2, fadeRowAvx2, lineRowAvx2, maskedLumaRowAvx2, maskedChromaRowAvx2, waveRowsAvx2},
};
constexpr int kFirstX86Level = static_cast<int>(SimdLevel::Sse2);
static_assert(kX86Kernels[0].level == SimdLevel::Sse2 && kX86Kernels[1].level == SimdLevel::Avx2);

// XCR0: bits 1 and 2 say the OS saves the SSE and AVX register state.
bool osSavesAvxState() {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 0x6u) == 0x6u;
}

}  // namespace

SimdLevel detectSimdLevel() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return SimdLevel::Sse2;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    if (!osxsave || !avx || !osSavesAvxState()) return SimdLevel::Sse2;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return SimdLevel::Sse2;
    return (b & bit_AVX2) != 0 ? SimdLevel::Avx2 : SimdLevel::Sse2;
}

const RowKernels &archKernels(SimdLevel level) { return kX86Kernels[static_cast<int>(level) - kFirstX86Level]; }

}  // namespace fadetype
