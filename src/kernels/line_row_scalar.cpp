/*
 * Picks between two rows bit by bit, under one weight for the row or a mask byte per sample.
 */
#include "kernels/line_row.h"

namespace fadetype {
namespace {

inline uint8_t choose(uint8_t from, uint8_t to, uint8_t weight) {
    // ~weight is computed as an int, so weight 255 gives -256, and to & -256 is 0.
    return static_cast<uint8_t>((from & weight) | (to & ~weight));
}

}  // namespace

void lineRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight) {
    for (std::size_t j = 0; j < count; ++j) dst[j] = choose(from[j], to[j], weight);
}

void maskedLumaRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask) {
    for (std::size_t j = 0; j < count; ++j) dst[j] = choose(from[j], to[j], mask[j]);
}

void maskedChromaRowScalar(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                           const uint8_t *mask) {
    // A count of 3 reads mask[0], mask[2] and mask[4].
    for (std::size_t c = 0; c < count; ++c) dst[c] = choose(from[c], to[c], mask[2 * c]);
}

}  // namespace fadetype
