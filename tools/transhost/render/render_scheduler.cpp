#include "render/render_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace transhost {
namespace {

struct Slot {
    Picture from, to, dst;
    TransParams params{};
    int64_t frame = -1;
    bool done = false;
};

// Worker threads that render submitted slots.  Destruction waits for the
// renders under way and drops the ones not yet started, so the slots must
// outlive the pool.
class WorkerPool {
public:
    WorkerPool(unsigned threads, TransProc proc) : proc_(proc) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void submit(Slot &slot) {
        {
            std::lock_guard lock(mutex_);
            slot.done = false;
            queue_.push_back(&slot);
        }
        work_.notify_one();
    }

    void waitFor(Slot &slot) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return slot.done; });
    }

private:
    void run() {
        for (;;) {
            Slot *slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                slot = queue_.front();
                queue_.pop_front();
            }
            // Cleared here rather than by the reading thread, which is the
            // pipeline's bottleneck: a routine that leaves samples unwritten
            // still gives the same output on every run.
            std::fill(slot->dst.data(), slot->dst.data() + slot->dst.byteCount(), uint8_t{0});
            TransFrame dst = slot->dst.frame(), from = slot->from.frame(), to = slot->to.frame();
            proc_(&dst, &from, &to, &slot->params);
            {
                std::lock_guard lock(mutex_);
                slot->done = true;
            }
            finished_.notify_all();
        }
    }

    TransProc proc_;
    std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<Slot *> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

std::size_t framesInFlight(const RenderPlan &plan) {
    const std::size_t slotBytes = std::max<std::size_t>(3 * plan.size.frameBytes(), 1);
    // One frame per thread rendering, one being read and one being written
    // keep every thread busy; more would only cost memory.
    const std::size_t byThreads = static_cast<std::size_t>(std::max(plan.threads, 1u)) + 2;
    return std::clamp<std::size_t>(plan.memoryBudget / slotBytes, 1, byThreads);
}

void renderFrames(const RenderPlan &plan, FramePairSource &pairs,
                  const std::function<void(int64_t, const Picture &)> &deliver,
                  const std::function<bool(int64_t)> &wanted) {
    const std::size_t window = framesInFlight(plan);
    std::vector<Slot> slots(window);  // declared before the pool: it must outlive the workers
    WorkerPool pool(static_cast<unsigned>(std::min<std::size_t>(std::max(plan.threads, 1u), window)), plan.proc);
    std::deque<Slot *> inFlight;
    std::size_t nextSlot = 0;

    auto deliverOldest = [&] {
        Slot &oldest = *inFlight.front();
        pool.waitFor(oldest);
        inFlight.pop_front();
        deliver(oldest.frame, oldest.dst);
    };

    for (int64_t k = 0; k < plan.frames; ++k) {
        if (wanted && !wanted(k)) {
            pairs.skip(k);
            continue;
        }
        if (inFlight.size() == window) deliverOldest();
        Slot &slot = slots[nextSlot];
        nextSlot = (nextSlot + 1) % window;
        pairs.read(k, slot.from, slot.to);
        if (slot.from.size() != plan.size || slot.to.size() != plan.size)
            throw std::logic_error("a frame pair does not have the planned size");
        slot.dst.resize(plan.size);
        slot.params = TransParams{};
        slot.params.duration = plan.duration;
        slot.params.position = framePosition(plan.duration, k, plan.frames);
        slot.frame = k;
        pool.submit(slot);
        inFlight.push_back(&slot);
    }
    while (!inFlight.empty()) deliverOldest();
}

}  // namespace transhost
