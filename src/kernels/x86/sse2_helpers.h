// The vector operations the x86 kernel files share, 16 bytes at a time.
// Internal linkage: each file that includes this header compiles its own
// copy for its own instruction set (an AVX2 file's copy is VEX-encoded),
// and the linker never merges it with a copy built with other flags.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace fadetype {
namespace {

// Sixteen bytes from or to any address.
inline __m128i load128(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store128(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// (f & m) | (t & ~m), bit for bit.
inline __m128i choose(__m128i f, __m128i t, __m128i m) {
    return _mm_or_si128(_mm_and_si128(m, f), _mm_andnot_si128(m, t));
}

}  // namespace
}  // namespace fadetype
