// The demo's index.html: every transition with its animation, its contact
// sheet and the timings of its render, on one page that works opened from
// disk (relative links, nothing from outside).  A script on the page checks
// that every image loads and decodes, and says so at the top and in
// <body data-images="ok" | "broken">, which the browser test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/picture.h"
#include "io/y4m.h"
#include "render/host_session.h"

namespace transhost {

struct DemoPageEntry {
    std::string name;
    int index = 0;
    // Files beside the page; empty when not written.
    std::string animationFile, sheetFile, streamFile;
    PictureSize animationSize;
    int64_t animationFrames = 0;
    RenderStats render;             // reading the clips, rendering every frame, writing the stream
    double animationSeconds = 0.0;  // a second render, encoded to the animation
};

struct DemoPage {
    PictureSize size;
    int64_t frames = 0;
    Ratio rate;
    std::vector<std::string> notes;  // what this build left out
    std::vector<DemoPageEntry> entries;
};

// Writes the page to `path` (whole or not at all); throws a Failure.
void writeDemoPage(const std::string &path, const DemoPage &page);

}  // namespace transhost
