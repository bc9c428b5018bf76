#include "history_probe.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace mltfadetype {
namespace {

// Big enough that a picture drawn from fresh random numbers repeats by
// chance far less often than once in 2^32.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct ProbePicture {
    std::vector<uint8_t> bytes;
    TransFrame frame{};

    explicit ProbePicture(uint8_t luma) : bytes(kWidth * kHeight * 3 / 2, 128) {
        std::fill(bytes.begin(), bytes.begin() + kWidth * kHeight, luma);
        frame.planeY = bytes.data();
        frame.planeU = bytes.data() + kWidth * kHeight;
        frame.planeV = frame.planeU + kWidth * kHeight / 4;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.pitchY = kWidth;
        frame.pitchUV = kWidth / 2;
    }
};

// Halfway through, where a transition shows most of both pictures.
std::vector<uint8_t> renderHalfway(TransProc proc, ProbePicture &from, ProbePicture &to) {
    ProbePicture dst(0);
    TransParams params{};
    params.duration = 1.0;
    params.position = 0.5;
    proc(&dst.frame, &from.frame, &to.frame, &params);
    return dst.bytes;
}

}  // namespace

bool dependsOnThreadHistory(TransProc proc) {
    bool differs = true;
    try {
        std::thread probe([&] {
            ProbePicture from(40), to(200);
            differs = renderHalfway(proc, from, to) != renderHalfway(proc, from, to);
        });
        probe.join();
    } catch (const std::system_error &) {
        return true;
    }
    return differs;
}

}  // namespace mltfadetype
