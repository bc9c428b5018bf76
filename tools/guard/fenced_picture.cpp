#include "guard/fenced_picture.h"

namespace guard {

FencedPicture::FencedPicture(const PictureShape &shape, FencedEnd fencedEnd, std::size_t startOffset)
    : shape_(shape), planes_{GuardedBlock(shape.planeBytes(0), fencedEnd, startOffset),
                             GuardedBlock(shape.planeBytes(1), fencedEnd, startOffset),
                             GuardedBlock(shape.planeBytes(2), fencedEnd, startOffset)} {}

void FencedPicture::fill(const FillPattern &pattern) {
    // FillPattern::at spelt out, so that the loop vectorizes.
    const uint32_t flip = pattern.inverted ? 0xFFu : 0u;
    for (int k = 0; k < 3; ++k) {
        uint8_t *data = planes_[k].data();
        const uint32_t key = pattern.planeKey(k);
        const uint32_t n = static_cast<uint32_t>(planes_[k].size());
        for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(((i * 2654435761u ^ key) >> 13) ^ flip);
    }
}

void FencedPicture::fillPadding(const FillPattern &pattern) {
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(shape_.pitch(k));
        const std::size_t samples = static_cast<std::size_t>(shape_.samplesPerRow(k));
        uint8_t *data = planes_[k].data();
        for (std::size_t row = 0; pitch > samples && row < static_cast<std::size_t>(shape_.rows(k)); ++row)
            for (std::size_t i = row * pitch + samples; i < (row + 1) * pitch; ++i) data[i] = pattern.at(k, i);
    }
}

void FencedPicture::makeReadOnly() {
    for (GuardedBlock &plane : planes_) plane.makeReadOnly();
}

void FencedPicture::makeWritable() {
    for (GuardedBlock &plane : planes_) plane.makeWritable();
}

TransFrame FencedPicture::frame() const {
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

PaddingCheck checkPadding(const FencedPicture &dst, const FillPattern &pattern,
                          const std::vector<const FencedPicture *> &sources) {
    PaddingCheck check;
    const PictureShape &shape = dst.shape();
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(shape.pitch(k));
        const std::size_t samples = static_cast<std::size_t>(shape.samplesPerRow(k));
        if (pitch <= samples) continue;
        const uint8_t *data = dst.plane(k).data();
        for (std::size_t row = 0; row < static_cast<std::size_t>(shape.rows(k)); ++row)
            for (std::size_t i = row * pitch + samples; i < (row + 1) * pitch; ++i) {
                if (data[i] == pattern.at(k, i)) continue;
                bool fromSource = false;
                for (const FencedPicture *source : sources) fromSource = fromSource || data[i] == source->plane(k).data()[i];
                if (fromSource) {
                    check.tookSource = true;
                    continue;
                }
                check.foreign = true;
                check.plane = k;
                check.row = static_cast<int32_t>(row);
                check.byte = static_cast<int32_t>(i - row * pitch);
                check.was = pattern.at(k, i);
                check.now = data[i];
                return check;
            }
    }
    return check;
}

SampleDifference compareSamples(const FencedPicture &a, const FillPattern &aFill, const FencedPicture &b,
                                const FillPattern &bFill, int plane) {
    SampleDifference difference;
    const PictureShape &shape = a.shape();
    const std::size_t pitch = static_cast<std::size_t>(shape.pitch(plane));
    const uint8_t *x = a.plane(plane).data(), *y = b.plane(plane).data();
    for (int32_t row = 0; row < shape.rows(plane); ++row)
        for (int32_t column = 0; column < shape.samplesPerRow(plane); ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * pitch + static_cast<std::size_t>(column);
            if (x[i] == y[i]) continue;
            if (difference.count++ == 0) {
                difference.row = row;
                difference.column = column;
            }
            difference.bothFills = difference.bothFills && x[i] == aFill.at(plane, i) && y[i] == bFill.at(plane, i);
        }
    return difference;
}

const char *planeName(int plane) { return plane == 0 ? "Y" : plane == 1 ? "U" : "V"; }

}  // namespace guard
