#include "ordered_renderer.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace mltfadetype {

OrderedRenderer::~OrderedRenderer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    laneInput_.notify_all();
    if (lane_.joinable()) lane_.join();
}

void OrderedRenderer::announce(const Sequence &sequence, int64_t k) {
    std::lock_guard lock(mutex_);
    announced_.push_back({sequence, k});
}

void OrderedRenderer::withdraw(const Sequence &sequence, int64_t k) {
    {
        std::lock_guard lock(mutex_);
        eraseAnnouncement(sequence, k);
    }
    laneInput_.notify_all();
}

void OrderedRenderer::eraseAnnouncement(const Sequence &sequence, int64_t k) {
    auto it = std::find_if(announced_.begin(), announced_.end(),
                           [&](const Announced &a) { return a.sequence == sequence && a.frame == k; });
    if (it != announced_.end()) announced_.erase(it);
}

bool OrderedRenderer::render(const Sequence &sequence, const MixTiming &timing, TransFrame dst, TransFrame from,
                             TransFrame to) {
    Job job{sequence, timing, dst, from, to};
    std::unique_lock lock(mutex_);
    // In one step, so that the lane never sees the frame neither announced
    // nor waiting.
    eraseAnnouncement(sequence, timing.frame);
    jobs_.push_back(&job);
    laneInput_.notify_all();
    while (!job.done) {
        if (!laneRunning_) {
            // The lane that ended has let go of the lock for good, so the
            // join returns at once.
            if (lane_.joinable()) lane_.join();
            try {
                lane_ = std::thread(&OrderedRenderer::runLane, this);
                laneRunning_ = true;
            } catch (const std::system_error &) {
                jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
                return false;
            }
        }
        jobDone_.wait(lock);
    }
    return job.rendered;
}

std::size_t OrderedRenderer::framesWaiting() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool OrderedRenderer::laneRunning() {
    std::lock_guard lock(mutex_);
    return laneRunning_;
}

bool OrderedRenderer::onLane(const Job &job) const {
    return job.sequence == laneSequence_ && job.dst.width == laneWidth_ && job.dst.height == laneHeight_ &&
           job.timing.frame >= next_;
}

OrderedRenderer::Job *OrderedRenderer::nextJob() {
    // A lane that has rendered nothing yet takes up the sequence of the
    // longest-waiting job when no job continues its own.
    if (next_ == 0 && !jobs_.empty() && std::none_of(jobs_.begin(), jobs_.end(), [&](Job *j) { return onLane(*j); })) {
        laneSequence_ = jobs_.front()->sequence;
        laneWidth_ = jobs_.front()->dst.width;
        laneHeight_ = jobs_.front()->dst.height;
    }
    Job *first = nullptr;
    for (Job *job : jobs_)
        if (onLane(*job) && (!first || job->timing.frame < first->timing.frame)) first = job;
    return first;
}

bool OrderedRenderer::earlierAnnounced(const Job &job) const {
    return std::any_of(announced_.begin(), announced_.end(), [&](const Announced &a) {
        return a.sequence == job.sequence && a.frame >= next_ && a.frame < job.timing.frame;
    });
}

void OrderedRenderer::runLane() {
    std::unique_lock lock(mutex_);
    next_ = 0;  // a new thread: its generator has drawn nothing yet
    while (!stopping_) {
        if (jobs_.empty()) {
            if (!laneInput_.wait_for(lock, idleLane_, [&] { return stopping_ || !jobs_.empty(); })) break;
            continue;
        }
        Job *job = nextJob();
        if (!job) break;  // every waiting frame lies before this lane's next one
        if (job->timing.frame > next_ && earlierAnnounced(*job)) {
            const bool settled = laneInput_.wait_for(lock, announcedWait_, [&] {
                return stopping_ || nextJob() != job || !earlierAnnounced(*job);
            });
            if (stopping_) break;
            if (settled && nextJob() != job) continue;  // the earlier frame came: it goes first
        }
        renderOnLane(*job, lock);
    }
    laneRunning_ = false;
    jobDone_.notify_all();
}

void OrderedRenderer::renderOnLane(Job &job, std::unique_lock<std::mutex> &lock) {
    const int64_t first = next_;
    lock.unlock();
    bool rendered = true;
    if (first < job.timing.frame) {
        // The frames in between go to a scratch picture of the same geometry.
        const std::size_t lumaBytes = static_cast<std::size_t>(job.dst.pitchY) * static_cast<std::size_t>(job.dst.height);
        const std::size_t chromaBytes =
            static_cast<std::size_t>(job.dst.pitchUV) * static_cast<std::size_t>((job.dst.height + 1) / 2);
        try {
            scratch_.resize(lumaBytes + 2 * chromaBytes);
        } catch (const std::bad_alloc &) {
            rendered = false;
        }
        TransFrame replay = job.dst;
        replay.planeY = scratch_.data();
        replay.planeU = replay.planeY + lumaBytes;
        replay.planeV = replay.planeU + chromaBytes;
        for (int64_t k = first; rendered && k < job.timing.frame; ++k) {
            TransParams params = job.timing.paramsOf(k);
            proc_(&replay, &job.from, &job.to, &params);
        }
    }
    if (rendered) {
        TransParams params = job.timing.params();
        proc_(&job.dst, &job.from, &job.to, &params);
    }
    lock.lock();
    // A frame that could not be replayed leaves the lane where it was.
    if (rendered) next_ = job.timing.frame + 1;
    job.rendered = rendered;
    job.done = true;
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    jobDone_.notify_all();
}

}  // namespace mltfadetype
