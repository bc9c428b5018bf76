// Render calls running at the same time on many threads, each with frames
// and records of its own: every picture must be the one a lone call makes,
// and each thread's random lines must follow that thread's own generator
// from its start, whatever the other threads draw meanwhile.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/random_lines.h"
#include "support/test_picture.h"
#include "transitions/next_random.h"

namespace fadetype::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 12;
constexpr int kTransitions = 5;
constexpr double kFractions[] = {0.0, 0.3, 0.45, 0.6, 0.75, 1.0};
constexpr int kFractionCount = sizeof kFractions / sizeof kFractions[0];

bool drawsLines(int transition) { return transition == 2 || transition == 3; }

// Each thread has a geometry of its own, odd sizes and padded rows among them.
struct ThreadScene {
    int32_t width, height, pitchY, pitchUV;
    double duration;
    TestPicture from, to;

    explicit ThreadScene(int k)
        : width(9 + 7 * k), height(5 + 3 * k), pitchY(width + k % 3), pitchUV((width + 1) / 2 + k % 2),
          duration(1.0 + k), from(width, height, pitchY, pitchUV), to(width, height, pitchY, pitchUV) {
        from.fillPattern(100 + k);
        to.fillPattern(200 + k);
    }

    TestPicture render(int transition, double fraction, TransParams &params) {
        TestPicture dst(width, height, pitchY, pitchUV);
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        params = timing(duration, duration * fraction);
        GetTransInfo(transition)->proc(&d, &f, &t, &params);
        return dst;
    }
};

TEST(ConcurrentRender, ThreadsKeepTheirOwnPicturesAndGenerators) {
    std::vector<ThreadScene> scenes;
    for (int k = 0; k < kThreads; ++k) scenes.emplace_back(k);

    // The pictures of the transitions that draw nothing, rendered alone.
    std::vector<std::vector<TestPicture>> lone(kThreads);
    for (int k = 0; k < kThreads; ++k)
        for (int i = 0; i < kTransitions; ++i)
            for (double fraction : kFractions) {
                TransParams params;
                lone[k].push_back(drawsLines(i) ? TestPicture(0, 0) : scenes[k].render(i, fraction, params));
            }

    std::atomic<int> ready{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            ThreadScene &scene = scenes[k];
            ModelGenerator model;
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int r = 0; r < kRounds && failures[k].empty(); ++r)
                for (int i = 0; i < kTransitions && failures[k].empty(); ++i) {
                    const int f = (r + k + i) % kFractionCount;
                    TransParams params;
                    const TestPicture dst = scene.render(i, kFractions[f], params);
                    bool same;
                    if (drawsLines(i)) {
                        const bool byRow = i == 2;
                        const int32_t lines = byRow ? scene.height : scene.pitchY;
                        const std::vector<bool> fromLines =
                            params.position == 0.0 ? std::vector<bool>(lines, true)
                                                   : drawLines(model, lines, modelThreshold(params.position, scene.duration));
                        same = dst.samePlanes(
                            expectedLines(scene.from, scene.to, scene.pitchY, scene.pitchUV, byRow, fromLines));
                    } else {
                        same = dst.samePlanes(lone[k][i * kFractionCount + f]);
                    }
                    if (!same)
                        failures[k] = "transition " + std::to_string(i) + ", round " + std::to_string(r) +
                                      ": not the picture of a lone call";
                }
            if (failures[k].empty() && randomState() != model.state) failures[k] = "generator state went astray";
        });
    for (std::thread &t : threads) t.join();
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(failures[k], "") << "thread " << k;
}

}  // namespace
}  // namespace fadetype::test
