// Frames for the benchmarks: 8-bit 4:2:0 planes with the pitch equal to the
// width, each plane on a 64-byte boundary, filled with a fixed picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <fadetype/fadetype.h>

namespace fadetype::bench {

class BenchFrame {
public:
    BenchFrame(int32_t width, int32_t height);

    // A deterministic picture, different for each `seed`.
    void paint(uint32_t seed);

    // The planes one after the other, as raw yuv420p.
    bool writeRaw(const std::string &path) const;

    TransFrame &frame() { return frame_; }
    std::size_t lumaBytes() const { return lumaBytes_; }
    std::size_t chromaBytes() const { return chromaBytes_; }
    std::size_t totalBytes() const { return lumaBytes_ + 2 * chromaBytes_; }

private:
    struct Free {
        void operator()(uint8_t *p) const;
    };
    std::size_t lumaBytes_, chromaBytes_;
    std::unique_ptr<uint8_t, Free> y_, u_, v_;
    TransFrame frame_{};
};

}  // namespace fadetype::bench
