// What the commands share: a loaded module with its checked catalogue, and
// the rendering of one transition between two clips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/clip_input.h"
#include "hostkit/module_catalogue.h"
#include "hostkit/module_loader.h"
#include "io/picture.h"
#include "io/y4m.h"

namespace transhost {

class ModuleSession {
public:
    // Loads the module at `path` ("" for the default beside transhost).
    explicit ModuleSession(const std::string &path);
    const std::string &path() const { return path_; }
    const hostkit::ModuleCatalogue &catalogue() const { return catalogue_; }
    // The transition with this display name or index; throws a Failure.
    const hostkit::Transition &transition(const std::string &nameOrIndex) const;

private:
    std::string path_;
    std::unique_ptr<hostkit::LoadedModule> module_;
    hostkit::ModuleCatalogue catalogue_;
};

struct TimingChoice {
    int64_t frames = 0;     // 0: the shorter clip's frame count
    double duration = 0.0;  // 0: frames / frame rate of the from-clip
};

// Two clips that agree in size, and the frames and timing to render them.
struct ClipPair {
    ClipPair(const std::string &fromPath, const std::string &toPath, const TimingChoice &choice);

    std::unique_ptr<ClipInput> from, to;
    int64_t frames = 0;
    double duration = 0.0;
    Y4mHeader outputHeader;  // the from-clip's, written progressive
};

struct RenderStats {
    int64_t frames = 0;
    double seconds = 0.0;
    double framesPerSecond = 0.0;
    unsigned threads = 1;  // the lanes that rendered a frame
};

// Renders `transition` over the pair in `lanes` render lanes (one thread
// each, frame k in lane k mod lanes) and hands each wanted frame (all when
// `wanted` is empty) to `deliver` in order.  A wanted frame is the same
// picture a render of every frame with as many lanes makes.
RenderStats renderPair(const hostkit::Transition &transition, ClipPair &pair, unsigned lanes, bool showProgress,
                       const std::function<void(int64_t, const Picture &)> &deliver,
                       const std::vector<int64_t> &wanted = {});

// The lanes of a render when -j is not given: a fixed number, never the
// machine's core count, so that the default output is the same everywhere.
unsigned defaultThreadCount();

}  // namespace transhost
