// Built for AVX2: this file must hold nothing that another file could
// share (nothing inline from headers but internal code), so that no AVX2
// code leaks into the paths of processors without it.
#include "kernels/x86/avx2_helpers.h"
#include "kernels/x86/avx2_kernels.h"
#include "kernels/x86/sse2_kernels.h"

namespace fadetype {
namespace {

// One source whole.  Each vector is read before it is written, so `dst`
// may be `src` itself.
void copyRow(uint8_t *dst, const uint8_t *src, std::size_t count) {
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store256(dst + j, load256(src + j));
    lineRowSse2(dst + j, src + j, src + j, count - j, 0xFF);
}

}  // namespace

void lineRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight) {
    if (weight == 0xFF) return copyRow(dst, from, count);
    if (weight == 0) return copyRow(dst, to, count);
    const __m256i m = _mm256_set1_epi8(static_cast<char>(weight));
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store256(dst + j, choose(load256(from + j), load256(to + j), m));
    lineRowSse2(dst + j, from + j, to + j, count - j, weight);
}

void maskedLumaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                       const uint8_t *mask) {
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store256(dst + j, choose(load256(from + j), load256(to + j), load256(mask + j)));
    maskedLumaRowSse2(dst + j, from + j, to + j, count - j, mask + j);
}

void maskedChromaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask) {
    const __m256i evenBytes = _mm256_set1_epi16(0x00FF);
    std::size_t c = 0;
    // 32 samples take mask bytes 2c .. 2c + 63; the last one read must lie
    // within the 2 * count - 1 entries the mask is known to have.
    for (; c + 33 <= count; c += 32) {
        const __m256i lo = _mm256_and_si256(load256(mask + 2 * c), evenBytes);
        const __m256i hi = _mm256_and_si256(load256(mask + 2 * c + 32), evenBytes);
        // Each 16-bit lane holds one mask byte, so the pack keeps it exactly;
        // it packs within 128-bit halves, and the permute puts the four
        // quarters back in order.
        const __m256i m = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        store256(dst + c, choose(load256(from + c), load256(to + c), m));
    }
    maskedChromaRowSse2(dst + c, from + c, to + c, count - c, mask + 2 * c);
}

}  // namespace fadetype
