// Each renderer at each instruction-set level the machine runs, and the
// floor passes, on 1080p and 2160p frames, one thread.  Then each renderer
// at the best level on one thread and on one per core, every thread with a
// destination of its own, as a host that renders whole frames in parallel
// (the module itself starts no threads): frames per second.
//
//   fadetype_bench [benchmark flags]    run the benchmarks
//   fadetype_bench --write-frames=DIR   write the source frames as raw
//                                       yuv420p (from_WxH.yuv, to_WxH.yuv)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_frame.h"
#include "floor_pass.h"
#include "kernels/simd_level.h"
#include "transitions/renderers.h"

namespace fadetype::bench {
namespace {

struct Size {
    int32_t width, height;
    std::string label() const { return std::to_string(width) + "x" + std::to_string(height); }
};

constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// The frames each renderer reads whole (the floor it is held against) and
// writes: a line shows one frame, so the rows of "H_random_line" and
// "Drop_bounce" read one source each; the columns of "V_random_line" take
// both sources in every cache line.
struct RendererCase {
    const char *name;
    TransProc proc;
    double duration, position;
    int sourcesRead;
};

constexpr RendererCase kRenderers[] = {
    {"Fade", FadeProc, 30.0, 10.0, 2},
    {"Wave", WaveProc, 2.0, 1.6, 2},
    {"H_random_line", HRandomLineProc, 1.0, 0.5, 1},
    {"V_random_line", VRandomLineProc, 1.0, 0.5, 2},
    {"Drop_bounce", DropBounceProc, 10.0, 3.0, 1},
};

struct FrameSet {
    BenchFrame from, to, dst;
    explicit FrameSet(Size s) : from(s.width, s.height), to(s.width, s.height), dst(s.width, s.height) {
        from.paint(1);
        to.paint(2);
        dst.paint(3);
    }
};

const char *levelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "sse2";
        default: return "avx2";
    }
}

void setParams(TransParams &params, const RendererCase &renderer) {
    // Three renderers store their eased position back.
    params.duration = renderer.duration;
    params.position = renderer.position;
}

void registerParallel(FrameSet *frames, const Size &size) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const RendererCase &renderer : kRenderers) {
        const std::string name = std::string("parallel/") + renderer.name + "/" + size.label();
        benchmark::RegisterBenchmark(name.c_str(), [frames, renderer, size](benchmark::State &state) {
            BenchFrame own(size.width, size.height);
            TransParams params{};
            for (auto _ : state) {
                setParams(params, renderer);
                renderer.proc(&own.frame(), &frames->from.frame(), &frames->to.frame(), &params);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations());
        })->Threads(1)->Threads(cores)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

void registerAll(std::vector<std::unique_ptr<FrameSet>> &sets) {
    for (const Size &size : kSizes) {
        sets.push_back(std::make_unique<FrameSet>(size));
        FrameSet *frames = sets.back().get();
        const auto frameBytes = static_cast<int64_t>(frames->dst.totalBytes());
        for (int sources : {1, 2}) {
            const std::string name = "floor/read" + std::to_string(sources) + "/" + size.label();
            benchmark::RegisterBenchmark(name.c_str(), [frames, sources, frameBytes](benchmark::State &state) {
                for (auto _ : state) {
                    floorPass(frames->dst.frame(), frames->from.frame(), sources == 2 ? &frames->to.frame() : nullptr);
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(state.iterations() * frameBytes * (sources + 1));
            })->Unit(benchmark::kMillisecond);
        }
        for (const RendererCase &renderer : kRenderers)
            for (int l = 0; l <= static_cast<int>(bestSimdLevel()); ++l) {
                const auto level = static_cast<SimdLevel>(l);
                const std::string name = std::string(renderer.name) + "/" + levelName(level) + "/" + size.label();
                benchmark::RegisterBenchmark(name.c_str(), [frames, renderer, level, frameBytes](benchmark::State &state) {
                    forceSimdLevel(level);
                    TransParams params{};
                    for (auto _ : state) {
                        setParams(params, renderer);
                        renderer.proc(&frames->dst.frame(), &frames->from.frame(), &frames->to.frame(), &params);
                        benchmark::ClobberMemory();
                    }
                    forceSimdLevel(bestSimdLevel());
                    state.SetBytesProcessed(state.iterations() * frameBytes * (renderer.sourcesRead + 1));
                })->Unit(benchmark::kMillisecond);
            }
        registerParallel(frames, size);
    }
}

int writeFrames(const std::string &dir) {
    for (const Size &size : kSizes) {
        FrameSet frames(size);
        if (!frames.from.writeRaw(dir + "/from_" + size.label() + ".yuv") ||
            !frames.to.writeRaw(dir + "/to_" + size.label() + ".yuv")) {
            std::fprintf(stderr, "cannot write frames into %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace fadetype::bench

int main(int argc, char **argv) {
    constexpr const char kWriteFrames[] = "--write-frames=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kWriteFrames, sizeof kWriteFrames - 1) == 0)
            return fadetype::bench::writeFrames(argv[i] + sizeof kWriteFrames - 1);
    std::vector<std::unique_ptr<fadetype::bench::FrameSet>> sets;
    fadetype::bench::registerAll(sets);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
