#include "kernels/line_row.h"
#include "kernels/x86/sse2_helpers.h"
#include "kernels/x86/sse2_kernels.h"

namespace fadetype {
namespace {

// One source whole.  Each vector is read before it is written, so `dst`
// may be `src` itself.
void copyRow(uint8_t *dst, const uint8_t *src, std::size_t count) {
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) store128(dst + j, load128(src + j));
    for (; j < count; ++j) dst[j] = src[j];
}

}  // namespace

void lineRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight) {
    if (weight == 0xFF) return copyRow(dst, from, count);
    if (weight == 0) return copyRow(dst, to, count);
    const __m128i m = _mm_set1_epi8(static_cast<char>(weight));
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) store128(dst + j, choose(load128(from + j), load128(to + j), m));
    lineRowScalar(dst + j, from + j, to + j, count - j, weight);
}

void maskedLumaRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                       const uint8_t *mask) {
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) store128(dst + j, choose(load128(from + j), load128(to + j), load128(mask + j)));
    maskedLumaRowScalar(dst + j, from + j, to + j, count - j, mask + j);
}

void maskedChromaRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask) {
    const __m128i evenBytes = _mm_set1_epi16(0x00FF);
    std::size_t c = 0;
    // Sixteen samples take mask bytes 2c .. 2c + 31; the last one read must
    // lie within the 2 * count - 1 entries the mask is known to have.
    for (; c + 17 <= count; c += 16) {
        const __m128i lo = _mm_and_si128(load128(mask + 2 * c), evenBytes);
        const __m128i hi = _mm_and_si128(load128(mask + 2 * c + 16), evenBytes);
        // Each 16-bit lane holds one mask byte, so the pack keeps it exactly.
        store128(dst + c, choose(load128(from + c), load128(to + c), _mm_packus_epi16(lo, hi)));
    }
    maskedChromaRowScalar(dst + c, from + c, to + c, count - c, mask + 2 * c);
}

}  // namespace fadetype
