// A picture that owns its planes, for tests: rows of `pitch` bytes, with the
// bytes after each row's samples and a guard after each plane kept at a
// known value so that stray writes show.  `lead` bytes before each plane
// (also guarded) move the plane pointers off the allocator's alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <fadetype/fadetype.h>

#include "guard/picture_shape.h"

namespace fadetype::test {

inline constexpr uint8_t kPadByte = 0xA5;
inline constexpr std::size_t kGuardBytes = 16;

// The geometry of a test picture: sides and pitches.
using guard::PictureShape;

class TestPicture {
public:
    TestPicture(int32_t width, int32_t height, int32_t pitchY = -1, int32_t pitchUV = -1, std::size_t lead = 0)
        : width_(width), height_(height), pitchY_(pitchY < 0 ? width : pitchY),
          pitchUV_(pitchUV < 0 ? (width + 1) / 2 : pitchUV), lead_(lead),
          y_(lead_ + static_cast<std::size_t>(height_) * pitchY_ + kGuardBytes, kPadByte),
          u_(lead_ + static_cast<std::size_t>((height_ + 1) / 2) * pitchUV_ + kGuardBytes, kPadByte),
          v_(u_.size(), kPadByte) {}
    TestPicture(const PictureShape &shape, std::size_t lead)
        : TestPicture(shape.width, shape.height, shape.pitchY, shape.pitchUV, lead) {}

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t chromaWidth() const { return (width_ + 1) / 2; }
    int32_t chromaHeight() const { return (height_ + 1) / 2; }

    uint8_t &y(int32_t r, int32_t c) { return y_[lead_ + static_cast<std::size_t>(r) * pitchY_ + c]; }
    uint8_t &u(int32_t r, int32_t c) { return u_[lead_ + static_cast<std::size_t>(r) * pitchUV_ + c]; }
    uint8_t &v(int32_t r, int32_t c) { return v_[lead_ + static_cast<std::size_t>(r) * pitchUV_ + c]; }
    uint8_t y(int32_t r, int32_t c) const { return y_[lead_ + static_cast<std::size_t>(r) * pitchY_ + c]; }
    uint8_t u(int32_t r, int32_t c) const { return u_[lead_ + static_cast<std::size_t>(r) * pitchUV_ + c]; }
    uint8_t v(int32_t r, int32_t c) const { return v_[lead_ + static_cast<std::size_t>(r) * pitchUV_ + c]; }

    // Every sample (not the padding) set to one value per plane.
    void fill(uint8_t luma, uint8_t cb, uint8_t cr) {
        forEachSample([&](uint8_t &s, int plane) { s = plane == 0 ? luma : plane == 1 ? cb : cr; });
    }

    // Every sample set from a small hash of its place and `seed`.
    void fillPattern(uint32_t seed) {
        uint32_t state = seed * 2654435761u + 1;
        forEachSample([&](uint8_t &s, int) {
            state = state * 1103515245u + 12345u;
            s = static_cast<uint8_t>(state >> 24);
        });
    }

    // Calls f(sample, plane) for every sample: plane 0 luma, 1 U, 2 V.
    template <class F>
    void forEachSample(F &&f) {
        for (int32_t r = 0; r < height_; ++r)
            for (int32_t c = 0; c < width_; ++c) f(y(r, c), 0);
        for (int32_t r = 0; r < chromaHeight(); ++r)
            for (int32_t c = 0; c < chromaWidth(); ++c) {
                f(u(r, c), 1);
                f(v(r, c), 2);
            }
    }

    // True when every byte that is not a sample still holds kPadByte.
    bool paddingIntact() const {
        return planePadIntact(y_, height_, pitchY_, width_) &&
               planePadIntact(u_, chromaHeight(), pitchUV_, chromaWidth()) &&
               planePadIntact(v_, chromaHeight(), pitchUV_, chromaWidth());
    }

    const std::vector<uint8_t> &lumaBytes() const { return y_; }
    const std::vector<uint8_t> &cbBytes() const { return u_; }
    const std::vector<uint8_t> &crBytes() const { return v_; }
    bool samePlanes(const TestPicture &o) const { return y_ == o.y_ && u_ == o.u_ && v_ == o.v_; }

    TransFrame frame() {
        TransFrame f{};
        f.planeY = y_.data() + lead_;
        f.planeU = u_.data() + lead_;
        f.planeV = v_.data() + lead_;
        f.width = width_;
        f.height = height_;
        f.pitchY = pitchY_;
        f.pitchUV = pitchUV_;
        return f;
    }

private:
    bool planePadIntact(const std::vector<uint8_t> &plane, int32_t rows, int32_t pitch, int32_t count) const {
        for (std::size_t i = 0; i < plane.size(); ++i) {
            if (i < lead_) {
                if (plane[i] != kPadByte) return false;
                continue;
            }
            const std::size_t k = i - lead_;
            const bool inRows = k < static_cast<std::size_t>(rows) * pitch;
            const bool isSample = inRows && static_cast<int32_t>(k % pitch) < count;
            if (!isSample && plane[i] != kPadByte) return false;
        }
        return true;
    }

    int32_t width_, height_, pitchY_, pitchUV_;
    std::size_t lead_;
    std::vector<uint8_t> y_, u_, v_;
};

inline TransParams timing(double duration, double position) {
    TransParams p{};
    p.duration = duration;
    p.position = position;
    return p;
}

}  // namespace fadetype::test
