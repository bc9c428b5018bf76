// Each renderer at each instruction-set level the machine runs, and the
// floor passes, on 1080p and 2160p frames, one thread.  Then each renderer
// at the best level on one thread and on one per core, every thread with a
// destination of its own, as a host that renders whole frames in parallel
// (the module itself starts no threads): frames per second.
//
//   fadetype_bench [--warm] [benchmark flags]
//                                       run the benchmarks; --warm renders
//                                       the same frames on every call, so
//                                       they stay in the cache when they fit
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
#include "checker/floor_pass.h"
#include "kernels/simd_level.h"
#include "transitions/renderers.h"

namespace fadetype::bench {
namespace {

using checker::floorPass;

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
    FrameSet(Size s, uint32_t seed) : from(s.width, s.height), to(s.width, s.height), dst(s.width, s.height) {
        from.paint(seed);
        to.paint(seed + 1);
        dst.paint(seed + 2);
    }
};

// Frame sets taken in turn, more bytes than the caches hold: as in a host,
// where every call brings new frames, neither a renderer nor a floor pass
// finds its frames in the cache from the call before.  (With one set, a
// pass over fewer bytes than the cache holds, such as the one-source floor
// at 2160p, would run from the cache while the renderers could not.)
class FrameRing {
public:
    FrameRing(Size size, bool warm) {
        constexpr std::size_t kRingBytes = std::size_t{128} << 20;
        const std::size_t setBytes = 3 * BenchFrame(size.width, size.height).totalBytes();
        const std::size_t count = warm ? 1 : std::max<std::size_t>(2, (kRingBytes + setBytes - 1) / setBytes);
        for (std::size_t k = 0; k < count; ++k)
            sets_.push_back(std::make_unique<FrameSet>(size, static_cast<uint32_t>(1 + 3 * k)));
    }
    std::size_t size() const { return sets_.size(); }
    FrameSet &operator[](std::size_t k) { return *sets_[k % sets_.size()]; }

private:
    std::vector<std::unique_ptr<FrameSet>> sets_;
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

void registerParallel(FrameRing *ring, const Size &size) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const RendererCase &renderer : kRenderers) {
        const std::string name = std::string("parallel/") + renderer.name + "/" + size.label();
        benchmark::RegisterBenchmark(name.c_str(), [ring, renderer, size](benchmark::State &state) {
            BenchFrame own(size.width, size.height);
            TransParams params{};
            std::size_t k = static_cast<std::size_t>(state.thread_index());
            for (auto _ : state) {
                FrameSet &frames = (*ring)[k++];
                setParams(params, renderer);
                renderer.proc(&own.frame(), &frames.from.frame(), &frames.to.frame(), &params);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations());
        })->Threads(1)->Threads(cores)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

void registerAll(std::vector<std::unique_ptr<FrameRing>> &rings, bool warm) {
    for (const Size &size : kSizes) {
        rings.push_back(std::make_unique<FrameRing>(size, warm));
        FrameRing *ring = rings.back().get();
        const auto frameBytes = static_cast<int64_t>((*ring)[0].dst.totalBytes());
        for (int sources : {1, 2}) {
            const std::string name = "floor/read" + std::to_string(sources) + "/" + size.label();
            benchmark::RegisterBenchmark(name.c_str(), [ring, sources, frameBytes](benchmark::State &state) {
                std::size_t k = 0;
                for (auto _ : state) {
                    FrameSet &frames = (*ring)[k++];
                    floorPass(frames.dst.frame(), frames.from.frame(), sources == 2 ? &frames.to.frame() : nullptr);
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(state.iterations() * frameBytes * (sources + 1));
            })->Unit(benchmark::kMillisecond);
        }
        for (const RendererCase &renderer : kRenderers)
            for (int l = 0; l <= static_cast<int>(bestSimdLevel()); ++l) {
                const auto level = static_cast<SimdLevel>(l);
                const std::string name = std::string(renderer.name) + "/" + levelName(level) + "/" + size.label();
                benchmark::RegisterBenchmark(name.c_str(), [ring, renderer, level, frameBytes](benchmark::State &state) {
                    forceSimdLevel(level);
                    TransParams params{};
                    std::size_t k = 0;
                    for (auto _ : state) {
                        FrameSet &frames = (*ring)[k++];
                        setParams(params, renderer);
                        renderer.proc(&frames.dst.frame(), &frames.from.frame(), &frames.to.frame(), &params);
                        benchmark::ClobberMemory();
                    }
                    forceSimdLevel(bestSimdLevel());
                    state.SetBytesProcessed(state.iterations() * frameBytes * (renderer.sourcesRead + 1));
                })->Unit(benchmark::kMillisecond);
            }
        registerParallel(ring, size);
    }
}

int writeFrames(const std::string &dir) {
    for (const Size &size : kSizes) {
        FrameSet frames(size, 1);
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
    bool warm = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kWriteFrames, sizeof kWriteFrames - 1) == 0)
            return fadetype::bench::writeFrames(argv[i] + sizeof kWriteFrames - 1);
        if (std::strcmp(argv[i], "--warm") == 0)
            warm = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    std::vector<std::unique_ptr<fadetype::bench::FrameRing>> rings;
    fadetype::bench::registerAll(rings, warm);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
