// Renders the frames of one transition in render lanes.
//
// Frame k is rendered by lane k mod N, and each lane is one thread, started
// for this render, that renders its frames in increasing order.  A renderer
// that keeps state per thread (the random line dissolves draw from a
// generator of the calling thread) therefore sees exactly the frames of its
// lane: the output for a given N is the same on every machine and in every
// run, and N = 1 is a host that renders every frame on one fresh thread.
//
// The stages run at the same time: one reader thread per clip, the lanes,
// and the caller's thread, which is handed the frames in order.  Each frame
// in flight has its own sources and TransParams record, filled afresh for
// that frame (some renderers write `position` back), and renders into a
// destination of its lane.  At most framesInFlight() frames exist at any
// time; frames are read into (or viewed in their files) and written from
// those pictures directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <fadetype/fadetype.h>

#include "io/picture.h"
#include "io/source_frame.h"
#include "hostkit/transition_timing.h"

namespace transhost {

struct RenderPlan {
    TransProc proc = nullptr;
    PictureSize size;
    int64_t frames = 0;
    double duration = 0;
    unsigned lanes = 1;
    // Bytes all frames in flight may take together (three pictures each);
    // at least one frame is always in flight.
    std::size_t memoryBudget = sizeof(void *) == 4 ? std::size_t{256} << 20 : std::size_t{768} << 20;
};

std::size_t framesInFlight(const RenderPlan &plan);

// One clip, frame by frame in order; failures throw.  Each source is read
// by a thread of its own.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual void read(int64_t k, SourceFrame &frame) = 0;
    // Moves past frame k without keeping it.
    virtual void skip(int64_t k) = 0;
};

// The frames a render must make so that `wanted` ones (sorted, distinct)
// come out as a render of every frame makes them: each lane's frames up to
// its last wanted one.  Empty `wanted` means every frame.
class FrameSelection {
public:
    FrameSelection(int64_t frames, unsigned lanes, const std::vector<int64_t> &wanted);
    bool rendered(int64_t k) const;
    bool wanted(int64_t k) const;
    // One past the last frame that is rendered: no frame after it is read.
    int64_t end() const { return end_; }
    int64_t wantedCount() const;
    // The lanes that render at least one frame.
    unsigned busyLanes() const;

private:
    unsigned lanes_;
    std::vector<int64_t> wanted_, lastOfLane_;
    int64_t end_ = 0;
};

// Renders the selected frames and calls deliver(k, picture) for the wanted
// ones in order, on the calling thread.  Each lane renders into
// destinations of its own, one (two for a single lane) taken in turn, and
// never cleared: a destination holds what the lane's render before left
// there (zeros before the first), so what a renderer leaves unwritten
// depends only on the clips and the options, never on timing.
// The first failure of any stage stops them all and is rethrown here.
void renderFrames(const RenderPlan &plan, FrameSource &from, FrameSource &to, const FrameSelection &selection,
                  const std::function<void(int64_t, const Picture &)> &deliver);

}  // namespace transhost
