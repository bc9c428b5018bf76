// A host-owned 8-bit 4:2:0 frame: the three planes back to back with no row
// padding, which is exactly the payload of one y4m frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <fadetype/fadetype.h>

namespace transhost {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;

    // Chroma planes cover odd sizes with halves rounded up.
    int32_t chromaWidth() const { return width / 2 + (width & 1); }
    int32_t chromaHeight() const { return height / 2 + (height & 1); }
    std::size_t lumaBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    std::size_t chromaBytes() const {
        return static_cast<std::size_t>(chromaWidth()) * static_cast<std::size_t>(chromaHeight());
    }
    std::size_t frameBytes() const { return lumaBytes() + 2 * chromaBytes(); }
    bool operator==(const PictureSize &) const = default;
};

class Picture {
public:
    Picture() = default;
    explicit Picture(PictureSize size) { resize(size); }

    void resize(PictureSize size) {
        size_ = size;
        bytes_.resize(size.frameBytes());
    }

    PictureSize size() const { return size_; }
    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    std::size_t byteCount() const { return bytes_.size(); }

    uint8_t *planeY() { return bytes_.data(); }
    uint8_t *planeU() { return bytes_.data() + size_.lumaBytes(); }
    uint8_t *planeV() { return planeU() + size_.chromaBytes(); }
    const uint8_t *planeY() const { return bytes_.data(); }
    const uint8_t *planeU() const { return bytes_.data() + size_.lumaBytes(); }
    const uint8_t *planeV() const { return planeU() + size_.chromaBytes(); }

    // A fresh frame record over this picture's planes.
    TransFrame frame() {
        TransFrame f{};
        f.planeY = planeY();
        f.planeU = planeU();
        f.planeV = planeV();
        f.width = size_.width;
        f.height = size_.height;
        f.pitchY = size_.width;
        f.pitchUV = size_.chromaWidth();
        return f;
    }

private:
    PictureSize size_;
    std::vector<uint8_t> bytes_;
};

}  // namespace transhost
