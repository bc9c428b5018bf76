// A host-owned 8-bit 4:2:0 frame: the three planes back to back with no row
// padding, which is exactly the payload of one y4m frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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
    // "WxH", as messages and summaries write a size.
    std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
    bool operator==(const PictureSize &) const = default;
};

// A fresh frame record over the planes of a `size` frame stored at `bytes`
// the way a y4m frame is: luma, then U, then V, with no row padding.
inline TransFrame frameOver(uint8_t *bytes, PictureSize size) {
    TransFrame f{};
    f.planeY = bytes;
    f.planeU = bytes + size.lumaBytes();
    f.planeV = f.planeU + size.chromaBytes();
    f.width = size.width;
    f.height = size.height;
    f.pitchY = size.width;
    f.pitchUV = size.chromaWidth();
    return f;
}

class Picture {
public:
    Picture() = default;
    explicit Picture(PictureSize size) { resize(size); }

    void resize(PictureSize size) {
        size_ = size;
        bytes_.resize(size.frameBytes());
    }

    // Fills the picture from `read(buffer, count)`, which returns the bytes
    // it delivered.  Storage grows with the bytes that actually arrive,
    // doubling from 1 MiB, so it is never more than twice what was
    // delivered (or 1 MiB): a stream that claims a huge picture but ends
    // early costs little.  Doubling keeps the copying of the growth under
    // the size of the frame.  On a short read the picture is left empty
    // and false is returned.
    template <class Read>
    bool fill(PictureSize size, Read &&read) {
        constexpr std::size_t kFirstStep = std::size_t{1} << 20;
        const std::size_t total = size.frameBytes();
        if (size_ != size) size_ = PictureSize{};
        std::size_t done = 0;
        while (done < total) {
            if (bytes_.size() < total && bytes_.size() <= done)
                bytes_.resize(std::min(total, std::max(kFirstStep, 2 * done)));
            const std::size_t want = std::min(total, bytes_.size()) - done;
            const std::size_t got = read(bytes_.data() + done, want);
            done += got;
            if (got < want) {
                size_ = PictureSize{};
                bytes_.clear();
                return false;
            }
        }
        bytes_.resize(total);
        size_ = size;
        return true;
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
    TransFrame frame() { return frameOver(bytes_.data(), size_); }

private:
    PictureSize size_;
    std::vector<uint8_t> bytes_;
};

}  // namespace transhost
