/*
 * Copies one frame's planes, or the bitwise OR of two frames' planes, into a destination. Each
 * plane is handled as one run of bytes without regard to rows, and one processor check picks the
 * vector width for all three.
 */
#include "checker/floor_pass.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace checker {
namespace {

struct PlaneSpan {
    uint8_t *dst;
    const uint8_t *a;
    const uint8_t *b;
    std::size_t bytes;
};

// Only this function is built for AVX2, so it may run only after the processor check.
__attribute__((target("avx2"))) void passAvx2(const PlaneSpan &s) {
    std::size_t i = 0;
    for (; i + 32 <= s.bytes; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s.a + i));
        // The OR makes the result depend on both sources, so neither read can be dropped.
        if (s.b != nullptr) v = _mm256_or_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s.b + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(s.dst + i), v);
    }
    // For 70 bytes, two vectors cover 64 and this loop does the last 6, staying inside the plane.
    for (; i < s.bytes; ++i) s.dst[i] = static_cast<uint8_t>(s.a[i] | (s.b != nullptr ? s.b[i] : 0));
}

void passSse2(const PlaneSpan &s) {
    std::size_t i = 0;
    for (; i + 16 <= s.bytes; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.a + i));
        if (s.b != nullptr) v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.b + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(s.dst + i), v);
    }
    for (; i < s.bytes; ++i) s.dst[i] = static_cast<uint8_t>(s.a[i] | (s.b != nullptr ? s.b[i] : 0));
}

}  // namespace

void floorPass(const TransFrame &dst, const TransFrame &a, const TransFrame *b) {
    // Sizes come from the destination alone, so the sources' planes must be at least as large.
    const std::size_t luma = static_cast<std::size_t>(dst.pitchY) * dst.height;
    const std::size_t chroma = static_cast<std::size_t>(dst.pitchUV) * ((dst.height + 1) / 2);
    const PlaneSpan planes[] = {
        {dst.planeY, a.planeY, b != nullptr ? b->planeY : nullptr, luma},
        {dst.planeU, a.planeU, b != nullptr ? b->planeU : nullptr, chroma},
        {dst.planeV, a.planeV, b != nullptr ? b->planeV : nullptr, chroma},
    };
    // The host asks the processor itself: the module's own choice of level
    // is the module's business.
    const bool avx2 = __builtin_cpu_supports("avx2");
    for (const PlaneSpan &span : planes) avx2 ? passAvx2(span) : passSse2(span);
}

}  // namespace checker
