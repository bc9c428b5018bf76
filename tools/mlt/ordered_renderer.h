// Frame-ordered rendering for a transition whose pictures depend on the
// rendering thread's history (history_probe.h).  `transhost render -j 1`
// renders frames 0 .. N-1 in order on one new thread; MLT renders a frame
// on whichever thread is free, in any order and as often as it is shown.
// So such a transition renders on a thread of its own (the lane) in frame
// order: a frame past the lane's next one first replays the frames in
// between, and a frame before it (a jump back, a frame shown again, another
// length or size) starts a new lane that replays from frame 0.  Replayed
// frames take the pictures of the frame asked for: what such a transition
// depends on is how many frames of which size and timing came before, not
// their pictures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <fadetype/fadetype.h>

#include "mix_timing.h"

namespace mltfadetype {

// The frames of one transition as it stands: a lane renders frames of one
// sequence and one picture size only.
struct Sequence {
    int64_t frames = 0;
    double duration = 0.0;
    bool reverse = false;

    bool operator==(const Sequence &) const = default;
};

class OrderedRenderer {
public:
    // How long the lane waits for an announced earlier frame before it
    // passes it by (and that frame then costs a replay from frame 0): MLT's
    // threads decode the frames they took in order, so the frame before
    // usually arrives within a decode's time.
    static constexpr std::chrono::milliseconds kAnnouncedWait{250};

    // A lane with nothing to render for this long ends, so that a project
    // of many such transitions keeps no idle threads; the next frame starts
    // a new lane (a replay from frame 0).
    static constexpr std::chrono::seconds kIdleLane{5};

    explicit OrderedRenderer(TransProc proc, std::chrono::milliseconds announcedWait = kAnnouncedWait,
                             std::chrono::milliseconds idleLane = kIdleLane)
        : proc_(proc), announcedWait_(announcedWait), idleLane_(idleLane) {}
    ~OrderedRenderer();
    OrderedRenderer(const OrderedRenderer &) = delete;
    OrderedRenderer &operator=(const OrderedRenderer &) = delete;


    // Frame `k` of `sequence` will be asked for once its pictures are
    // decoded; the lane waits for it before it renders a later frame.
    void announce(const Sequence &sequence, int64_t k);
    // An announced frame that will not be asked for after all.
    void withdraw(const Sequence &sequence, int64_t k);

    // Renders frame `timing.frame` on the lane into `dst` (the three frames
    // of one geometry, as the module takes them), withdrawing its
    // announcement; false, with `dst` not written, when no lane can be
    // started or there is no memory for the frames to replay.
    bool render(const Sequence &sequence, const MixTiming &timing, TransFrame dst, TransFrame from, TransFrame to);

    // How many frames are in render() and not yet rendered, and whether a
    // lane is running.
    std::size_t framesWaiting();
    bool laneRunning();

private:
    struct Job {
        Sequence sequence;
        MixTiming timing;
        TransFrame dst, from, to;
        bool done = false;
        bool rendered = false;
    };
    struct Announced {
        Sequence sequence;
        int64_t frame;
    };

    void eraseAnnouncement(const Sequence &sequence, int64_t k);
    void runLane();
    bool onLane(const Job &job) const;
    Job *nextJob();
    bool earlierAnnounced(const Job &job) const;
    void renderOnLane(Job &job, std::unique_lock<std::mutex> &lock);

    const TransProc proc_;
    const std::chrono::milliseconds announcedWait_, idleLane_;
    std::mutex mutex_;
    std::condition_variable laneInput_;  // a job, an announcement gone, or stopping
    std::condition_variable jobDone_;    // a job done, or the lane ended
    std::vector<Job *> jobs_;
    std::vector<Announced> announced_;
    std::thread lane_;
    bool laneRunning_ = false;
    bool stopping_ = false;
    // The running lane's sequence and picture size, and the next frame it
    // renders: the lane has rendered frames 0 .. next_ - 1 of it.
    Sequence laneSequence_;
    int32_t laneWidth_ = 0, laneHeight_ = 0;
    int64_t next_ = 0;
    std::vector<uint8_t> scratch_;  // where replayed frames go
};

}  // namespace mltfadetype
