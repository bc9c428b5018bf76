// The geometry of a picture as the frame record gives it: sides and the
// pitches of the luma and the two chroma planes (chroma at half the sides,
// rounded up).  Sides or pitches below 0, which a host outside the contract
// may pass, count as planes of no bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace guard {

struct PictureShape {
    int32_t width, height, pitchY, pitchUV;

    int32_t chromaWidth() const { return (width + 1) / 2; }
    int32_t chromaHeight() const { return (height + 1) / 2; }
    int32_t pitch(int plane) const { return std::max(0, plane == 0 ? pitchY : pitchUV); }
    int32_t rows(int plane) const { return std::max(0, plane == 0 ? height : chromaHeight()); }
    int32_t samplesPerRow(int plane) const { return std::max(0, plane == 0 ? width : chromaWidth()); }
    std::size_t planeBytes(int plane) const {
        return static_cast<std::size_t>(rows(plane)) * static_cast<std::size_t>(pitch(plane));
    }
};

}  // namespace guard
