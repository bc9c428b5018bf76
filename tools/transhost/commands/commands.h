// The four commands.  Each returns the exit code on success and throws a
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

struct DemoOptions {
    std::string module, directory = "demo-out";
    PictureSize size{1280, 720};
    int64_t frames = 50;
    unsigned threads = 0;
    ProgressChoice progress = ProgressChoice::Auto;
};

int runList(const ListOptions &options);
int runRender(const RenderOptions &options);
int runPreview(const PreviewOptions &options);
int runDemo(const DemoOptions &options);

// The frame of an N-frame render that fraction `at` (0..1) of the
// transition falls on: at * (N - 1), rounded.
int64_t frameAtFraction(double at, int64_t frames);

}  // namespace transhost
