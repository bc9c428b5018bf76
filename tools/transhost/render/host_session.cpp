#include "render/host_session.h"

#include <algorithm>
#include <thread>

#include "failure.h"
#include "loader/transition_timing.h"
#include "io/clip_agreement.h"
#include "render/progress.h"
#include "render/render_scheduler.h"

namespace transhost {
namespace {

std::string sizeText(PictureSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

class ClipPairSource final : public FramePairSource {
public:
    explicit ClipPairSource(ClipPair &pair) : pair_(pair) {}
    void read(int64_t k, Picture &from, Picture &to) override {
        pair_.from->readFrame(k, from);
        pair_.to->readFrame(k, to);
    }
    void skip(int64_t k) override {
        pair_.from->skipFrame(k);
        pair_.to->skipFrame(k);
    }

private:
    ClipPair &pair_;
};

}  // namespace

ModuleSession::ModuleSession(const std::string &path) : path_(path.empty() ? defaultModulePath() : path) {
    module_ = std::make_unique<LoadedModule>(path_);
    std::string error;
    if (!readCatalogue(*module_, catalogue_, error)) fail(path_, error);
}

const Transition &ModuleSession::transition(const std::string &nameOrIndex) const {
    if (const Transition *t = catalogue_.find(nameOrIndex)) return *t;
    fail(path_, "offers no transition named or numbered '" + nameOrIndex + "' (see: transhost list)");
}

ClipPair::ClipPair(const std::string &fromPath, const std::string &toPath, const TimingChoice &choice) {
    const bool count = choice.frames == 0;
    from = std::make_unique<ClipInput>(fromPath, count);
    to = std::make_unique<ClipInput>(toPath, count);
    const PictureSize size = from->header().size;
    if (to->header().size != size)
        fail(to->name(), "is " + sizeText(to->header().size) + " but " + from->name() + " is " + sizeText(size) +
                             "; both clips need one size");
    warnAboutClipDisagreements(from->header(), from->name(), to->header(), to->name());
    if (count) {
        const ClipInput &shorter = to->frameCount() < from->frameCount() ? *to : *from;
        frames = shorter.frameCount();
        if (frames == 0) fail(shorter.name(), "has no frames");
    } else {
        frames = choice.frames;
    }
    from->expectFrames(frames);
    to->expectFrames(frames);
    const Ratio rate = from->header().rate;
    duration = choice.duration > 0 ? choice.duration
                                   : durationOfFrames(frames, rate.num, rate.den);
    outputHeader = from->header();
}

RenderStats renderPair(const Transition &transition, ClipPair &pair, unsigned threads, bool showProgress,
                       const std::function<void(int64_t, const Picture &)> &deliver,
                       const std::function<bool(int64_t)> &wanted) {
    RenderPlan plan;
    plan.proc = transition.proc;
    plan.size = pair.outputHeader.size;
    plan.frames = pair.frames;
    plan.duration = pair.duration;
    plan.threads = std::max(threads, 1u);
    ClipPairSource source(pair);
    int64_t total = pair.frames;
    if (wanted) {
        total = 0;
        for (int64_t k = 0; k < pair.frames; ++k) total += wanted(k) ? 1 : 0;
    }
    ProgressMeter meter(total, showProgress);
    try {
        renderFrames(plan, source, [&](int64_t k, const Picture &picture) {
            deliver(k, picture);
            meter.frameDone();
        }, wanted);
    } catch (...) {
        meter.finish();
        throw;
    }
    meter.finish();
    RenderStats stats;
    stats.frames = meter.done();
    stats.seconds = meter.seconds();
    stats.framesPerSecond = meter.framesPerSecond();
    stats.threads = static_cast<unsigned>(std::min<std::size_t>(plan.threads, framesInFlight(plan)));
    return stats;
}

unsigned defaultThreadCount() { return std::max(std::thread::hardware_concurrency(), 1u); }

}  // namespace transhost
