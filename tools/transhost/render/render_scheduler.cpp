#include "render/render_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace transhost {
namespace {

constexpr int kClips = 2;  // from, to

struct Slot {
    SourceFrame sources[kClips];
    const Picture *dst = nullptr;  // the lane's destination that holds the rendered frame
    TransParams params{};
    int64_t readFor[kClips] = {-1, -1};  // the frame whose samples sources[c] hold
    int64_t renderedFor = -1;            // the frame whose picture dst holds
};

// The destinations of a lane: one, two for a single lane, so that a lone
// lane renders the next frame while the last one is written.
int destinationsPerLane(unsigned lanes) { return lanes == 1 ? 2 : 1; }

// Frame k holds slot k mod capacity from the start of its reading to the
// end of its delivery, so each picture has one user at a time, handed on
// under the mutex: a reader takes the slot for frame k once frame
// k - capacity is delivered, so at most framesInFlight() frames are in
// flight.  Which lane renders which frame, and into which of its lane's
// destinations, follows from k alone.
class Pipeline {
public:
    Pipeline(const RenderPlan &plan, const FrameSelection &selection,
             const std::function<void(int64_t, const Picture &)> &deliver)
        : plan_(plan), selection_(selection), deliver_(deliver), lanes_(std::max(plan.lanes, 1u)),
          capacity_(framesInFlight(plan)), laneInput_(lanes_), slots_(capacity_),
          destinations_(static_cast<std::size_t>(lanes_) * destinationsPerLane(lanes_)) {}

    void run(FrameSource &from, FrameSource &to) {
        std::vector<std::thread> threads;
        try {
            threads.emplace_back([&] { guard([&] { readClip(0, from); }); });
            threads.emplace_back([&] { guard([&] { readClip(1, to); }); });
            for (unsigned lane = 0; lane < lanes_ && lane < selection_.end(); ++lane)
                if (selection_.rendered(lane)) threads.emplace_back([this, lane] { guard([&] { renderLane(lane); }); });
            deliverInOrder();
        } catch (...) {
            stop(std::current_exception());
        }
        for (std::thread &t : threads) t.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    Slot &slotOf(int64_t k) { return slots_[static_cast<std::size_t>(k % static_cast<int64_t>(capacity_))]; }
    // Whether frame k may take its slot: the slot's frame before is delivered.
    bool slotFree(int64_t k) const { return k < released_ + static_cast<int64_t>(capacity_); }

    template <class Work>
    void guard(Work &&work) {
        try {
            work();
        } catch (...) {
            stop(std::current_exception());
        }
    }

    void stop(std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = failure;
            stopping_ = true;
        }
        slotFreed_.notify_all();
        frameRendered_.notify_all();
        for (std::condition_variable &c : laneInput_) c.notify_all();
    }

    unsigned laneOf(int64_t k) const { return static_cast<unsigned>(k % lanes_); }

    void readClip(int clip, FrameSource &source) {
        for (int64_t k = 0; k < selection_.end(); ++k) {
            if (!selection_.rendered(k)) {
                source.skip(k);
                continue;
            }
            Slot &slot = slotOf(k);
            {
                std::unique_lock lock(mutex_);
                slotFreed_.wait(lock, [&] { return stopping_ || slotFree(k); });
                if (stopping_) return;
            }
            source.read(k, slot.sources[clip]);
            {
                std::lock_guard lock(mutex_);
                slot.readFor[clip] = k;
            }
            laneInput_[laneOf(k)].notify_one();
        }
    }

    // Frame k takes destination (k / N) mod D of its lane (D per lane), once
    // frame k - D * N, the last one rendered there, is delivered.
    Picture &destinationOf(int64_t k) {
        const int64_t perLane = destinationsPerLane(lanes_);
        const int64_t round = k / static_cast<int64_t>(lanes_);
        return destinations_[static_cast<std::size_t>(laneOf(k) * perLane + round % perLane)];
    }
    int64_t previousUserOf(int64_t k) const {
        return k - static_cast<int64_t>(destinationsPerLane(lanes_)) * static_cast<int64_t>(lanes_);
    }

    void renderLane(unsigned lane) {
        for (int64_t k = lane; k < selection_.end() && selection_.rendered(k); k += lanes_) {
            Slot *const slot = &slotOf(k);
            {
                std::unique_lock lock(mutex_);
                laneInput_[lane].wait(lock, [&] {
                    return stopping_ || (slot->readFor[0] == k && slot->readFor[1] == k && previousUserOf(k) < released_);
                });
                if (stopping_) return;
            }
            if (slot->sources[0].size() != plan_.size || slot->sources[1].size() != plan_.size)
                throw std::logic_error("a frame does not have the planned size");
            Picture &destination = destinationOf(k);
            if (destination.size() != plan_.size) destination.resize(plan_.size);
            slot->params = TransParams{};
            slot->params.duration = plan_.duration;
            slot->params.position = hostkit::framePosition(plan_.duration, k, plan_.frames);
            TransFrame dst = destination.frame(), from = slot->sources[0].frame(), to = slot->sources[1].frame();
            plan_.proc(&dst, &from, &to, &slot->params);
            for (SourceFrame &source : slot->sources) source.releaseView();
            {
                std::lock_guard lock(mutex_);
                slot->dst = &destination;
                slot->renderedFor = k;
            }
            frameRendered_.notify_one();
        }
    }

    void deliverInOrder() {
        for (int64_t k = 0; k < selection_.end(); ++k) {
            if (selection_.rendered(k)) {
                Slot &slot = slotOf(k);
                {
                    std::unique_lock lock(mutex_);
                    frameRendered_.wait(lock, [&] { return stopping_ || slot.renderedFor == k; });
                    if (stopping_) return;
                }
                if (selection_.wanted(k)) deliver_(k, *slot.dst);
            }
            {
                std::lock_guard lock(mutex_);
                released_ = k + 1;
            }
            slotFreed_.notify_all();
            laneInput_[laneOf(k)].notify_one();  // its destination is free again
        }
    }

    const RenderPlan &plan_;
    const FrameSelection &selection_;
    const std::function<void(int64_t, const Picture &)> &deliver_;
    const unsigned lanes_;
    const std::size_t capacity_;

    std::mutex mutex_;
    std::condition_variable slotFreed_, frameRendered_;
    std::vector<std::condition_variable> laneInput_;
    std::vector<Slot> slots_;  // slots_[k mod capacity]: frame k's
    std::vector<Picture> destinations_;  // destinationsPerLane() for each lane, lane by lane
    int64_t released_ = 0;               // frames delivered (or passed over), whose slots are free
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void renderFrames(const RenderPlan &plan, FrameSource &from, FrameSource &to, const FrameSelection &selection,
                  const std::function<void(int64_t, const Picture &)> &deliver) {
    Pipeline(plan, selection, deliver).run(from, to);
}

std::size_t framesInFlight(const RenderPlan &plan) {
    const std::size_t slotBytes = std::max<std::size_t>(3 * plan.size.frameBytes(), 1);
    // A frame for each lane, one being read and one being written keep
    // every stage busy; more would only cost memory.
    const std::size_t byLanes = static_cast<std::size_t>(std::max(plan.lanes, 1u)) + 2;
    return std::clamp<std::size_t>(plan.memoryBudget / slotBytes, 1, byLanes);
}

FrameSelection::FrameSelection(int64_t frames, unsigned lanes, const std::vector<int64_t> &wanted)
    : lanes_(std::max(lanes, 1u)), wanted_(wanted) {
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    wanted_.erase(std::remove_if(wanted_.begin(), wanted_.end(), [&](int64_t k) { return k < 0 || k >= frames; }),
                  wanted_.end());
    if (wanted.empty()) {
        end_ = frames;
        return;
    }
    lastOfLane_.assign(lanes_, -1);
    for (const int64_t k : wanted_) lastOfLane_[static_cast<std::size_t>(k % lanes_)] = k;
    end_ = wanted_.empty() ? 0 : wanted_.back() + 1;
}

bool FrameSelection::rendered(int64_t k) const {
    if (k < 0 || k >= end_) return false;
    return lastOfLane_.empty() || k <= lastOfLane_[static_cast<std::size_t>(k % lanes_)];
}

bool FrameSelection::wanted(int64_t k) const {
    return lastOfLane_.empty() ? k >= 0 && k < end_ : std::binary_search(wanted_.begin(), wanted_.end(), k);
}

int64_t FrameSelection::wantedCount() const {
    return lastOfLane_.empty() ? end_ : static_cast<int64_t>(wanted_.size());
}

unsigned FrameSelection::busyLanes() const {
    if (lastOfLane_.empty()) return static_cast<unsigned>(std::min<int64_t>(lanes_, end_));
    return static_cast<unsigned>(std::count_if(lastOfLane_.begin(), lastOfLane_.end(), [](int64_t k) { return k >= 0; }));
}

}  // namespace transhost
