// The commands.  Each returns the exit code on success and throws a
// Failure (exit 1) on any error; usage errors are caught before by the
// option parser (exit 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/host_session.h"

namespace transhost {

enum class ProgressChoice { Auto, Show, Hide };

struct ListOptions {
    std::string module;
    bool json = false;
};

struct RenderOptions {
    std::string module, transition, from, to, output = "-";
    TimingChoice timing;
    unsigned threads = 0;  // render lanes; 0: the fixed default
    ProgressChoice progress = ProgressChoice::Auto;
};

struct PreviewOptions {
    std::string module, transition, from, to, output;
    std::vector<double> at{0.0, 0.25, 0.5, 0.75, 1.0};
    TimingChoice timing;
    unsigned threads = 0;
};

// A demo longer than this (40 s at its 25 fps) would only take longer to
// write and to watch.
constexpr int64_t kMaxDemoFrames = 1000;

struct DemoOptions {
    std::string module, directory = "demo-out";
    PictureSize size{640, 360};
    int64_t frames = 50;
    bool y4m = false;         // also keep the clips and each render as y4m
    bool allowLarge = false;  // write even more than a few GB
    unsigned threads = 0;
    ProgressChoice progress = ProgressChoice::Auto;
};

struct CheckOptions {
    std::string module;
    bool json = false;
    double caseSeconds = 10;
    unsigned jobs = 0;  // 0: from the cores
};

int runList(const ListOptions &options);
int runRender(const RenderOptions &options);
// A contact sheet PNG, or an animation when the output ends in .webp.
int runPreview(const PreviewOptions &options);
int runAnimationPreview(const PreviewOptions &options);
int runDemo(const DemoOptions &options);
// Exit 0 when no check failed, 1 when one did.
int runCheck(const CheckOptions &options);

// The frame of an N-frame render that fraction `at` (0..1) of the
// transition falls on: at * (N - 1), rounded.
int64_t frameAtFraction(double at, int64_t frames);

}  // namespace transhost
