/*
 * Allocates the planes of a 4:2:0 picture, fills them with a seeded pattern and dumps them to
 * disk. The constructor sizes the planes and points frame_ at them, so paint writes through frame_
 * while writeRaw reads the same memory through its owners. Samples are indeterminate until paint
 * has run.
 */
#include "bench_frame.h"

#include <cstdio>
#include <cstdlib>

namespace fadetype::bench {
namespace {

uint8_t *allocatePlane(std::size_t bytes) {
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 0 still requests
    // 64.
    const std::size_t rounded = (bytes + 63) / 64 * 64;
    return static_cast<uint8_t *>(std::aligned_alloc(64, rounded == 0 ? 64 : rounded));
}

}  // namespace

void BenchFrame::Free::operator()(uint8_t *p) const { std::free(p); }

// Chroma sides round up, so 5x3 takes 15 luma bytes and 3 * 2 = 6 per chroma plane.
BenchFrame::BenchFrame(int32_t width, int32_t height)
    : lumaBytes_(static_cast<std::size_t>(width) * height),
      chromaBytes_(static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2)),
      y_(allocatePlane(lumaBytes_)), u_(allocatePlane(chromaBytes_)), v_(allocatePlane(chromaBytes_)) {
    frame_.planeY = y_.get();
    frame_.planeU = u_.get();
    frame_.planeV = v_.get();
    frame_.width = width;
    frame_.height = height;
    frame_.pitchY = width;
    frame_.pitchUV = (width + 1) / 2;
}

void BenchFrame::paint(uint32_t seed) {
    // Smooth gradients with a little noise: content of no particular kind,
    // since no renderer's speed depends on the sample values.
    uint32_t noise = seed * 2654435761u + 1;
    auto paintPlane = [&](uint8_t *plane, int32_t w, int32_t h, int32_t pitch, uint32_t tilt) {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
                // Captured by reference, the noise runs on from plane to plane, so their order
                // affects the picture.
                noise = noise * 1103515245u + 12345u;
                const uint32_t base = (static_cast<uint32_t>(c) * (seed + 1) + static_cast<uint32_t>(r) * tilt) / 8;
                // The top three bits add 0..7; the sum wraps modulo 256.
                plane[static_cast<std::size_t>(r) * pitch + c] = static_cast<uint8_t>(base + (noise >> 29));
            }
    };
    const int32_t cw = frame_.pitchUV, ch = (frame_.height + 1) / 2;
    paintPlane(frame_.planeY, frame_.width, frame_.height, frame_.pitchY, 3 + seed);
    paintPlane(frame_.planeU, cw, ch, frame_.pitchUV, 5 + seed);
    paintPlane(frame_.planeV, cw, ch, frame_.pitchUV, 7 + seed);
}

bool BenchFrame::writeRaw(const std::string &path) const {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(y_.get(), 1, lumaBytes_, file) == lumaBytes_;
    ok = ok && std::fwrite(u_.get(), 1, chromaBytes_, file) == chromaBytes_;
    ok = ok && std::fwrite(v_.get(), 1, chromaBytes_, file) == chromaBytes_;
    // fclose comes first so that the file is closed even after a failed write, and a failed final
    // flush counts too.
    return std::fclose(file) == 0 && ok;
}

}  // namespace fadetype::bench
