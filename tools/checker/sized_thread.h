// A thread with a stack of a given size, as a host's threads have (where
// std::thread takes the platform's default): started at once, joined by
// join() or the destructor.
#pragma once

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace checker {

class SizedThread {
public:
    // `commitWholeStack` (Windows): the whole stack committed at once, so
    // that writing it from the top down meets no guard page.  A thread
    // that cannot be started leaves started() false and `body` not run.
    SizedThread(std::size_t stackBytes, std::function<void()> body, bool commitWholeStack = false);
    ~SizedThread() { join(); }
    SizedThread(const SizedThread &) = delete;
    SizedThread &operator=(const SizedThread &) = delete;

    bool started() const { return started_; }
    void join();

private:
    std::function<void()> body_;
    bool started_ = false;
#ifdef _WIN32
    static DWORD WINAPI entry(void *self);
    HANDLE thread_ = nullptr;
#else
    static void *entry(void *self);
    pthread_t thread_{};
#endif
};

}  // namespace checker
