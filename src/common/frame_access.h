// Addressing of the three frames of a render call.  The geometry comes from
// the destination alone and serves all three frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fadetype/fadetype.h>

namespace fadetype {

struct Geometry {
    int32_t width;
    int32_t height;
    int32_t pitchY;
    int32_t pitchUV;

    explicit Geometry(const TransFrame &dst)
        : width(dst.width), height(dst.height), pitchY(dst.pitchY), pitchUV(dst.pitchUV) {}

    // Chroma samples per row and chroma rows: halves rounded up.
    int32_t chromaWidth() const { return width / 2 + (width & 1); }
    int32_t chromaHeight() const { return height / 2 + (height & 1); }
};

enum class Plane { Y, U, V };

inline uint8_t *planeOf(const TransFrame &frame, Plane plane) {
    switch (plane) {
        case Plane::Y: return frame.planeY;
        case Plane::U: return frame.planeU;
        default: return frame.planeV;
    }
}

// Start of row `row` of a plane with this pitch; the product is formed in
// the pointer's width so that it cannot overflow 32 bits on 64-bit hosts.
inline uint8_t *rowOf(uint8_t *plane, int32_t row, int32_t pitch) {
    return plane + static_cast<std::ptrdiff_t>(row) * pitch;
}

// The same row of one plane in the destination and both sources.
struct RowTriple {
    uint8_t *dst;
    const uint8_t *from;
    const uint8_t *to;
};

inline RowTriple rowTriple(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
                           Plane plane, int32_t row, int32_t pitch) {
    return {rowOf(planeOf(dst, plane), row, pitch), rowOf(planeOf(from, plane), row, pitch),
            rowOf(planeOf(to, plane), row, pitch)};
}

// The plane walk, row by row: luma row i, then, on even rows, chroma row
// i / 2 of U and of V.  Writes within one row never depend on each other,
// so handing a whole row to `visit` gives the same picture as the
// sample-by-sample walk.  `visit(row, plane, triple, count)` gets the row's
// sample count (0 when the width is 0).
template <class Visit>
void walkPlanesByRow(const TransFrame &dst, const TransFrame &from, const TransFrame &to, Visit &&visit) {
    const Geometry g(dst);
    if (g.width <= 0) return;
    const int32_t chromaCount = g.chromaWidth();
    for (int32_t i = 0; i < g.height; ++i) {
        visit(i, Plane::Y, rowTriple(dst, from, to, Plane::Y, i, g.pitchY), g.width);
        if ((i & 1) == 0) {
            visit(i, Plane::U, rowTriple(dst, from, to, Plane::U, i / 2, g.pitchUV), chromaCount);
            visit(i, Plane::V, rowTriple(dst, from, to, Plane::V, i / 2, g.pitchUV), chromaCount);
        }
    }
}

}  // namespace fadetype
