// The plainest host: loads a module through its three exports and renders
// every frame of one transition in order on its main thread, with the
// timing transhost uses (N frames at the from-clip's rate, frame k at
// duration * k / (N - 1)).  Writes the raw frames, for the tests to compare
// with `transhost render -j 1`: FRAME lines and frames, no header.
//   serial_host MODULE TRANSITION FROM.y4m TO.y4m N OUT.yuv
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/clip_input.h"
#include "hostkit/module_catalogue.h"
#include "render/render_scheduler.h"

int main(int argc, char **argv) {
    using namespace transhost;
    if (argc != 7) {
        std::fprintf(stderr, "usage: serial_host MODULE TRANSITION FROM.y4m TO.y4m N OUT\n");
        return 2;
    }
    hostkit::LoadedModule module(argv[1]);
    hostkit::ModuleCatalogue catalogue;
    std::string error;
    if (!hostkit::readCatalogue(module, catalogue, error)) {
        std::fprintf(stderr, "serial_host: %s\n", error.c_str());
        return 1;
    }
    const hostkit::Transition *transition = catalogue.find(argv[2]);
    if (!transition) return 1;
    try {
        ClipInput from(argv[3]), to(argv[4]);
        const int64_t n = std::atoll(argv[5]);
        const Ratio rate = from.header().rate;
        const double duration = static_cast<double>(n) * rate.den / rate.num;
        std::FILE *out = std::fopen(argv[6], "wb");
        if (!out) return 1;
        SourceFrame a, b;
        Picture dst(from.header().size);
        for (int64_t k = 0; k < n; ++k) {
            from.readFrame(k, a);
            to.readFrame(k, b);
            TransParams params{};
            params.duration = duration;
            params.position = hostkit::framePosition(duration, k, n);
            TransFrame d = dst.frame(), f = a.frame(), t = b.frame();
            transition->proc(&d, &f, &t, &params);
            std::fputs("FRAME\n", out);
            std::fwrite(dst.data(), 1, dst.byteCount(), out);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "serial_host: %s\n", e.what());
        return 1;
    }
}
