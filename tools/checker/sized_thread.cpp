/*
 * Runs a callable on a native thread with a chosen stack size. The constructor stores the callable
 * and then starts the thread on `entry`, which gets the object itself as its argument and calls
 * the stored body, so the object must stay in place until join() returns.
 */
#include "checker/sized_thread.h"

namespace checker {

SizedThread::SizedThread(std::size_t stackBytes, std::function<void()> body, bool commitWholeStack)
    : body_(std::move(body)) {
#ifdef _WIN32
    thread_ = CreateThread(nullptr, stackBytes, entry, this, commitWholeStack ? 0 : STACK_SIZE_PARAM_IS_A_RESERVATION,
                           nullptr);
    started_ = thread_ != nullptr;
#else
    (void)commitWholeStack;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    started_ = pthread_create(&thread_, &attributes, entry, this) == 0;
    pthread_attr_destroy(&attributes);
#endif
}

void SizedThread::join() {
    if (!started_) return;
#ifdef _WIN32
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
#else
    pthread_join(thread_, nullptr);
#endif
    // Makes a second join(), such as the destructor's after an explicit one, return at once
    // instead of waiting on a released thread.
    started_ = false;
}

#ifdef _WIN32
DWORD WINAPI SizedThread::entry(void *self) {
    static_cast<SizedThread *>(self)->body_();
    return 0;
}
#else
void *SizedThread::entry(void *self) {
    static_cast<SizedThread *>(self)->body_();
    return nullptr;
}
#endif

}  // namespace checker
