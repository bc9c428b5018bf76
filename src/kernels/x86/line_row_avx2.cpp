// Built with -mavx2: this file must hold nothing that another file could
// share (no inline functions from headers), so that no AVX2 code leaks
// into the paths of processors without it.
#include <immintrin.h>

#include "kernels/line_row.h"

namespace fadetype {
namespace {

__m256i load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
void store(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// (f & m) | (t & ~m), bit for bit.
__m256i choose(__m256i f, __m256i t, __m256i m) {
    return _mm256_or_si256(_mm256_and_si256(m, f), _mm256_andnot_si256(m, t));
}

// One source whole.  Each vector is read before it is written, so `dst`
// may be `src` itself.
void copyRow(uint8_t *dst, const uint8_t *src, std::size_t count) {
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store(dst + j, load(src + j));
    lineRowSse2(dst + j, src + j, src + j, count - j, 0xFF);
}

}  // namespace

void lineRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight) {
    if (weight == 0xFF) return copyRow(dst, from, count);
    if (weight == 0) return copyRow(dst, to, count);
    const __m256i m = _mm256_set1_epi8(static_cast<char>(weight));
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store(dst + j, choose(load(from + j), load(to + j), m));
    lineRowSse2(dst + j, from + j, to + j, count - j, weight);
}

void maskedLumaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                       const uint8_t *mask) {
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) store(dst + j, choose(load(from + j), load(to + j), load(mask + j)));
    maskedLumaRowSse2(dst + j, from + j, to + j, count - j, mask + j);
}

void maskedChromaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask) {
    const __m256i evenBytes = _mm256_set1_epi16(0x00FF);
    std::size_t c = 0;
    // 32 samples take mask bytes 2c .. 2c + 63; the last one read must lie
    // within the 2 * count - 1 entries the mask is known to have.
    for (; c + 33 <= count; c += 32) {
        const __m256i lo = _mm256_and_si256(load(mask + 2 * c), evenBytes);
        const __m256i hi = _mm256_and_si256(load(mask + 2 * c + 32), evenBytes);
        // Each 16-bit lane holds one mask byte, so the pack keeps it exactly;
        // it packs within 128-bit halves, and the permute puts the four
        // quarters back in order.
        const __m256i m = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        store(dst + c, choose(load(from + c), load(to + c), m));
    }
    maskedChromaRowSse2(dst + c, from + c, to + c, count - c, mask + 2 * c);
}

}  // namespace fadetype
