// A YUV 4:2:0 picture whose three planes lie between fence pages (see
// guarded_memory.h), every byte of them, padding included, filled from a
// seed so that any change shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <fadetype/fadetype.h>

#include "check/guarded_memory.h"

namespace fadetype::test {

using transhost::Flush;
using transhost::GuardedBlock;

// Describes the layout of a 4:2:0 picture and builds one in guarded memory. PictureShape turns
// sides and pitches into bytes per plane, index 0 being luma and the others chroma. GuardedPicture
// sizes its blocks from that, fills them on construction and lends them out as a TransFrame. A
// plane can be made read-only only after that fill, and bytes() copies a plane so that it can be
// compared later.
struct PictureShape {
    int32_t width, height, pitchY, pitchUV;

    int32_t chromaWidth() const { return (width + 1) / 2; }
    int32_t chromaHeight() const { return (height + 1) / 2; }
    int32_t pitch(int plane) const { return plane == 0 ? pitchY : pitchUV; }
    int32_t samplesPerRow(int plane) const { return plane == 0 ? width : chromaWidth(); }
    std::size_t planeBytes(int plane) const {
        const int32_t rows = plane == 0 ? height : chromaHeight();
        return static_cast<std::size_t>(rows) * static_cast<std::size_t>(pitch(plane));
    }
    // Whether byte `offset` of a plane is a sample rather than row padding.
    bool isSample(int plane, std::size_t offset) const {
        // With width 5 and pitchUV 8, chroma offset 10 is column 2, a sample, and offset 11 is
        // column 3, padding. The pitch must not be zero.
        return static_cast<int32_t>(offset % static_cast<std::size_t>(pitch(plane))) < samplesPerRow(plane);
    }
};

class GuardedPicture {
public:
    GuardedPicture(const PictureShape &shape, Flush flush, uint32_t seed)
        : shape_(shape), planes_{GuardedBlock(shape.planeBytes(0), flush), GuardedBlock(shape.planeBytes(1), flush),
                                 GuardedBlock(shape.planeBytes(2), flush)} {
        uint32_t state = seed * 2654435761u + 0x9E3779B9u;
        // The state runs on from plane to plane, so U and V differ although their sizes match.
        for (GuardedBlock &plane : planes_)
            for (std::size_t i = 0; i < plane.size(); ++i) {
                state = state * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of such a generator repeat after
                // short periods.
                plane.data()[i] = static_cast<uint8_t>(state >> 24);
            }
    }

    const PictureShape &shape() const { return shape_; }
    const GuardedBlock &plane(int k) const { return planes_[k]; }
    std::vector<uint8_t> bytes(int k) const { return {planes_[k].data(), planes_[k].data() + planes_[k].size()}; }

    void makeReadOnly() {
        for (GuardedBlock &plane : planes_) plane.makeReadOnly();
    }

    // The frame only borrows the planes, so the picture must outlive it.
    TransFrame frame() const {
        TransFrame f{};
        f.planeY = planes_[0].data();
        f.planeU = planes_[1].data();
        f.planeV = planes_[2].data();
        f.width = shape_.width;
        f.height = shape_.height;
        f.pitchY = shape_.pitchY;
        f.pitchUV = shape_.pitchUV;
        return f;
    }

private:
    PictureShape shape_;
    GuardedBlock planes_[3];
};

}  // namespace fadetype::test
