// The vector operations the AVX2 kernel files share, 32 bytes at a time;
// for the files built for AVX2 only.  Internal linkage, as in
// sse2_helpers.h: no copy of them can be merged into another object.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace fadetype {
namespace {

// Thirty-two bytes from or to any address.
inline __m256i load256(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
inline void store256(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

// (f & m) | (t & ~m), bit for bit.
inline __m256i choose(__m256i f, __m256i t, __m256i m) {
    return _mm256_or_si256(_mm256_and_si256(m, f), _mm256_andnot_si256(m, t));
}

}  // namespace
}  // namespace fadetype
