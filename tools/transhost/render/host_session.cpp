/*
 * Ties a loaded module and two input clips to the frame scheduler. A session loads the module and
 * hands out transitions from its catalogue; a clip pair opens both inputs, checks that they fit
 * together and settles frame count and duration. Rendering copies those values into a plan, wraps
 * each clip as a frame source and passes pictures to the caller's function while a meter counts
 * them.
 */
#include "render/host_session.h"

#include <algorithm>

#include "failure.h"
#include "hostkit/counted_text.h"
#include "hostkit/transition_timing.h"
#include "io/clip_agreement.h"
#include "render/progress.h"
#include "render/render_scheduler.h"

namespace transhost {
namespace {

// Lends a clip to the scheduler without owning it. During a render one reader thread alone makes
// these calls, with k rising from 0.
class ClipFrames final : public FrameSource {
public:
    explicit ClipFrames(ClipInput &clip) : clip_(clip) {}
    void read(int64_t k, SourceFrame &frame) override { clip_.readFrame(k, frame); }
    void skip(int64_t k) override { clip_.skipFrame(k); }

private:
    ClipInput &clip_;
};

// The lanes of a render without -j: a fixed number, so that the default
// output is the same on every machine.  Four lanes keep the slower
// renderers (Wave at 4K) up with reading and writing on a machine of four
// cores or more, and cost little on two.
constexpr unsigned kDefaultLanes = 4;

}  // namespace

ModuleSession::ModuleSession(const std::string &path) : path_(path.empty() ? hostkit::defaultModulePath() : path) {
    module_ = std::make_unique<hostkit::LoadedModule>(path_);
    std::string error;
    if (!hostkit::readCatalogue(*module_, catalogue_, error)) fail(path_, error);
}

const hostkit::Transition &ModuleSession::transition(const std::string &nameOrIndex) const {
    if (const hostkit::Transition *t = catalogue_.find(nameOrIndex)) return *t;
    fail(path_, "offers no transition named or numbered '" + nameOrIndex + "' (see: transhost list)");
}

ClipPair::ClipPair(const std::string &fromPath, const std::string &toPath, const TimingChoice &choice) {
    from = std::make_unique<ClipInput>(fromPath);
    to = std::make_unique<ClipInput>(toPath);
    const PictureSize size = from->header().size;
    // The render plan takes its size from the from-clip alone, and a lane throws on a source frame
    // of another size, so a mismatch has to end here.
    if (to->header().size != size)
        fail(to->name(), "is " + to->header().size.text() + " but " + from->name() + " is " + size.text() +
                             "; both clips need one size");
    warnAboutClipDisagreements(from->header(), from->name(), to->header(), to->name());
    ClipInput *const clips[] = {from.get(), to.get()};
    if (choice.frames == 0) {
        // Files first: their counts cost no reading, and the shorter one
        // bounds what a stream has to be copied for its count.
        int64_t counts[2] = {-1, -1}, limit = -1;
        // With a stream as from and a 50-frame file as to, the first pass counts only the file and
        // the second asks the stream with limit 50. A limit of -1 means that no count is known
        // yet.
        for (const bool files : {true, false}) {
            for (int c = 0; c < 2; ++c) {
                if (clips[c]->isFile() != files) continue;
                counts[c] = clips[c]->countFrames(limit);
                limit = limit < 0 ? counts[c] : std::min(limit, counts[c]);
            }
        }
        // A tie picks the from-clip. The smaller count is used, so 0 below names a clip that is
        // itself empty.
        const int shorter = counts[1] < counts[0] ? 1 : 0;
        frames = counts[shorter];
        if (frames == 0) fail(clips[shorter]->name(), "has no frames");
    } else {
        frames = choice.frames;
        for (const ClipInput *clip : clips) {
            const int64_t known = clip->knownFrameCount();
            if (known >= 0 && known < frames)
                fail(clip->name(), "has only " + hostkit::countedText(known, "frame") + ", " +
                                       hostkit::countedText(frames, "is needed", "are needed"));
        }
    }
    from->expectFrames(frames);
    to->expectFrames(frames);
    const Ratio rate = from->header().rate;
    // A duration of zero or less counts as not given: 50 frames at 25/1 then last 2 seconds.
    duration = choice.duration > 0 ? choice.duration
                                   : hostkit::durationOfFrames(frames, rate.num, rate.den);
    outputHeader = from->header();
}

RenderStats renderPair(const hostkit::Transition &transition, ClipPair &pair, unsigned lanes, bool showProgress,
                       const std::function<void(int64_t, const Picture &)> &deliver,
                       const std::vector<int64_t> &wanted) {
    RenderPlan plan;
    plan.proc = transition.proc;
    plan.size = pair.outputHeader.size;
    plan.frames = pair.frames;
    plan.duration = pair.duration;
    plan.lanes = std::max(lanes, 1u);
    // Takes the clamped lane count of the plan, since both must place frame k by k mod lanes. With
    // 4 lanes and only frame 6 wanted, frames 2 and 6 are rendered and 6 alone is delivered.
    const FrameSelection selection(pair.frames, plan.lanes, wanted);
    ClipFrames from(*pair.from), to(*pair.to);
    ProgressMeter meter(selection.wantedCount(), showProgress);
    try {
        // Runs on the calling thread, so the meter needs no lock; a frame counts only once deliver
        // has returned.
        renderFrames(plan, from, to, selection, [&](int64_t k, const Picture &picture) {
            deliver(k, picture);
            meter.frameDone();
        });
    } catch (...) {
        meter.finish();
        throw;
    }
    meter.finish();
    RenderStats stats;
    stats.frames = meter.done();
    stats.seconds = meter.seconds();
    stats.framesPerSecond = meter.framesPerSecond();
    stats.threads = selection.busyLanes();
    return stats;
}

unsigned defaultThreadCount() { return kDefaultLanes; }

}  // namespace transhost
