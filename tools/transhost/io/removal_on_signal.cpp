/*
 * Keeps a fixed table of paths that a stop signal deletes before it ends the process. Listing
 * copies a path into a free slot under a mutex, and the handler reads flags and paths without that
 * mutex, since a handler that waited for a lock held by the interrupted thread would never return.
 * The handlers go in once, with the first path short enough to list.
 */
#include "io/removal_on_signal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <io.h>

#include "hostkit/system_text.h"
#else
#include <unistd.h>
#endif

namespace transhost {
namespace {

// Fixed storage, so the handler only reads memory that is never freed.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;
#ifdef _WIN32
wchar_t listedPaths[kSlots][kPathBytes];  // as the wide API takes them
#else
char listedPaths[kSlots][kPathBytes];
#endif
std::atomic<bool> listed[kSlots];
std::mutex slotMutex;

#ifdef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

void removeListedAndStop(int signalNumber) {
    removeListedFilesNow();
    // The default action, once this handler returns (POSIX: the signal is
    // held until then; SA_RESETHAND has restored the default).
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installHandlers() {
    for (const int s : kSignals) {
#ifdef _WIN32
        // signal() returns the earlier handler only by replacing it, so an ignored signal is set
        // back to ignored afterwards.
        if (std::signal(s, removeListedAndStop) == SIG_IGN) std::signal(s, SIG_IGN);
#else
        struct sigaction previous {};
        sigaction(s, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeListedAndStop;
        sigemptyset(&action.sa_mask);
        // With the whole set masked, a second stop signal waits until the removal under way is
        // done.
        for (const int other : kSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
#endif
    }
}

}  // namespace

void removeListedFilesNow() {
    for (int i = 0; i < kSlots; ++i)
        if (listed[i].load()) {
#ifdef _WIN32
            _wunlink(listedPaths[i]);
#else
            unlink(listedPaths[i]);
#endif
        }
}

int listForRemovalOnSignal(const std::string &name) {
#ifdef _WIN32
    const std::wstring path = hostkit::systemPath(name);
#else
    const std::string &path = name;
#endif
    // The terminator needs room too, so the longest path taken has kPathBytes - 1 = 4095
    // characters.
    if (path.size() >= kPathBytes) return -1;
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    const std::lock_guard<std::mutex> lock(slotMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (listed[i].load()) continue;
        std::memcpy(listedPaths[i], path.c_str(), (path.size() + 1) * sizeof path[0]);
        // Raised after the copy, so the handler never meets a flag whose path is half written.
        listed[i].store(true);
        return i;
    }
    return -1;
}

void unlistForRemovalOnSignal(int slot) {
    if (slot < 0) return;
    const std::lock_guard<std::mutex> lock(slotMutex);
    listed[slot].store(false);
}

#ifdef _WIN32
SignalHold::SignalHold() {}
SignalHold::~SignalHold() {}
#else
// The earlier mask is saved and put back whole, so a hold inside another one does not release the
// signals early.
SignalHold::SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : kSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}
SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
#endif

}  // namespace transhost
