// Holds threads until all have arrived, so that what they do next
// overlaps.  (A mutex and condition variable: a std::latch wait was seen to
// hang in the MinGW build under Wine.)
#pragma once

#include <condition_variable>
#include <mutex>

namespace checker {

class StartGate {
public:
    explicit StartGate(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) opened_.notify_all();
        opened_.wait(lock, [&] { return waiting_ == 0; });
    }
    // Arrives for a thread that never came, without waiting.
    void arriveInPlace() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--waiting_ == 0) opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int waiting_;
};

}  // namespace checker
