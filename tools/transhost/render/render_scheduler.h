// Renders the frames of one transition on a pool of threads.  Each frame
// in flight has its own three pictures and its own TransParams record,
// filled afresh for that frame (some renderers write `position` back).
// Frames are read and handed on strictly in order, and at most
// framesInFlight() frames exist at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <fadetype/fadetype.h>

#include "io/picture.h"
#include "loader/transition_timing.h"

namespace transhost {

struct RenderPlan {
    TransProc proc = nullptr;
    PictureSize size;
    int64_t frames = 0;
    double duration = 0;
    unsigned threads = 1;
    // Bytes all frames in flight may take together (three pictures each);
    // at least one frame is always in flight.
    std::size_t memoryBudget = sizeof(void *) == 4 ? std::size_t{256} << 20 : std::size_t{768} << 20;
};

std::size_t framesInFlight(const RenderPlan &plan);

// The two clips, frame by frame in order; failures throw.
class FramePairSource {
public:
    virtual ~FramePairSource() = default;
    virtual void read(int64_t k, Picture &from, Picture &to) = 0;
    // Moves past frame k of both clips without keeping it.
    virtual void skip(int64_t k) = 0;
};

// Renders frames 0..plan.frames-1 and calls deliver(k, picture) in order.
// Frames for which `wanted` is false are skipped in the sources and not
// rendered.  The destination is cleared before each render, so that what
// a renderer leaves unwritten is the same on every run.
void renderFrames(const RenderPlan &plan, FramePairSource &pairs,
                  const std::function<void(int64_t, const Picture &)> &deliver,
                  const std::function<bool(int64_t)> &wanted = {});

}  // namespace transhost
