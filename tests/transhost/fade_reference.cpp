// Renders frame K of an N-frame fade by calling the Fade render routine
// directly, for the integration test to compare with transhost's output.
//   fade_reference W H N K RATE_NUM RATE_DEN FROM.yuv TO.yuv OUT.yuv
// The .yuv files hold one raw 4:2:0 frame each.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "transitions/renderers.h"

namespace {

std::vector<uint8_t> readFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TransFrame frameOver(std::vector<uint8_t> &bytes, int32_t w, int32_t h) {
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    TransFrame f{};
    f.planeY = bytes.data();
    f.planeU = bytes.data() + static_cast<std::size_t>(w) * h;
    f.planeV = f.planeU + static_cast<std::size_t>(cw) * ch;
    f.width = w;
    f.height = h;
    f.pitchY = w;
    f.pitchUV = cw;
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: fade_reference W H N K RATE_NUM RATE_DEN FROM.yuv TO.yuv OUT.yuv\n");
        return 2;
    }
    const int32_t w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const double n = std::atof(argv[3]), k = std::atof(argv[4]);
    const double rateNum = std::atof(argv[5]), rateDen = std::atof(argv[6]);
    std::vector<uint8_t> from = readFile(argv[7]), to = readFile(argv[8]);
    const std::size_t frameBytes = static_cast<std::size_t>(w) * h + 2 * static_cast<std::size_t>((w + 1) / 2) * ((h + 1) / 2);
    if (from.size() != frameBytes || to.size() != frameBytes) {
        std::fprintf(stderr, "fade_reference: the input frames are not %zu bytes\n", frameBytes);
        return 1;
    }
    std::vector<uint8_t> out(frameBytes, 0);
    TransFrame d = frameOver(out, w, h), f = frameOver(from, w, h), t = frameOver(to, w, h);
    TransParams params{};
    params.duration = n * rateDen / rateNum;   // N frames at the clip's rate, in seconds
    params.position = params.duration * k / (n - 1);
    fadetype::FadeProc(&d, &f, &t, &params);
    std::ofstream(argv[9], std::ios::binary).write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    return 0;
}
