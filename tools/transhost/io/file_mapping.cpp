#include "io/file_mapping.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#ifndef _WIN32
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "io/removal_on_signal.h"

namespace transhost {
namespace {

#ifndef _WIN32
// The views alive now, so that the SIGBUS handler can tell a fault inside
// one of them (its file shrank) from any other.  Fixed storage of atomics
// that the handler reads without a lock: a slot is [begin, end) of one
// view, 0 and 0 when free.  More views than slots are refused, and the
// frame is then read by copying.
constexpr std::size_t kMaxViews = 4096;
struct ViewRange {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0}, end{0};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
ViewRange liveViews[kMaxViews];

int listView(const void *base, std::size_t bytes) {
    for (std::size_t i = 0; i < kMaxViews; ++i) {
        if (liveViews[i].taken.load(std::memory_order_relaxed) || liveViews[i].taken.exchange(true)) continue;
        liveViews[i].begin.store(reinterpret_cast<uintptr_t>(base));
        liveViews[i].end.store(reinterpret_cast<uintptr_t>(base) + bytes);
        return static_cast<int>(i);
    }
    return -1;
}

void unlistView(int slot) {
    liveViews[slot].end.store(0);
    liveViews[slot].begin.store(0);
    liveViews[slot].taken.store(false);
}

bool insideView(const void *address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    for (const ViewRange &view : liveViews)
        if (at >= view.begin.load() && at < view.end.load()) return true;
    return false;
}

struct sigaction previousBusAction;

// A fault inside a view: its file became shorter than the view, which the
// reader's size check can only see before it maps.  Any other SIGBUS (the
// module's own fault, or one sent to the process) is not ours to explain:
// after the listed files are removed, it takes the action it had before
// this handler, normally the default one that ends the process with a core.
void onBusError(int signalNumber, siginfo_t *info, void *) {
    removeListedFilesNow();
    if (insideView(info->si_addr)) {
        // Several lanes may fault at once: one says so, the others wait
        // for the exit.
        static std::atomic<bool> reported{false};
        if (reported.exchange(true))
            for (;;) pause();
        static const char kMessage[] = "transhost: an input file became shorter while it was being read\n";
        const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        (void)ignored;
        _exit(1);
    }
    sigaction(signalNumber, &previousBusAction, nullptr);
    // A fault happens again when the instruction is retried on return; a
    // signal sent by a process or thread has to be sent again.  (It is
    // held until this handler returns.)
    if (info->si_code <= 0) raise(signalNumber);
}

void installBusErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
}
#endif

}  // namespace

bool FileMapping::available() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

FileMapping &FileMapping::operator=(FileMapping &&other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        base_ = other.base_;
        baseBytes_ = other.baseBytes_;
        slot_ = other.slot_;
        other.data_ = nullptr;
        other.base_ = nullptr;
        other.baseBytes_ = 0;
        other.slot_ = -1;
    }
    return *this;
}

#ifdef _WIN32
bool FileMapping::map(int, int64_t, std::size_t) {
    errno = ENOSYS;
    return false;
}

void FileMapping::release() {}
#else
bool FileMapping::map(int fd, int64_t offset, std::size_t count) {
    static std::once_flag installed;
    std::call_once(installed, installBusErrorHandler);
    release();
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t start = offset - offset % page;
    const std::size_t bytes = count + static_cast<std::size_t>(offset - start);
    void *base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) return false;
    // The whole pages: the system maps the last one whole.
    const std::size_t pageBytes = static_cast<std::size_t>(page);
    const int slot = listView(base, (bytes + pageBytes - 1) / pageBytes * pageBytes);
    if (slot < 0) {
        munmap(base, bytes);
        errno = EMFILE;
        return false;
    }
    // Reading a byte of every page maps the pages here, on the reader's
    // thread (a read fault maps the page's cached neighbours along with it,
    // and reads the file where it is not cached yet), so that the renders
    // find them mapped.  MAP_POPULATE would take the pages one by one, and
    // on a writable private mapping would copy every one of them.
    const volatile uint8_t *bytesOfView = static_cast<const volatile uint8_t *>(base);
    for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(page)) (void)bytesOfView[at];
    base_ = base;
    baseBytes_ = bytes;
    slot_ = slot;
    data_ = static_cast<uint8_t *>(base) + (offset - start);
    return true;
}

void FileMapping::release() {
    if (base_) {
        unlistView(slot_);  // first: the range may be mapped anew once unmapped
        munmap(base_, baseBytes_);
    }
    data_ = nullptr;
    base_ = nullptr;
    baseBytes_ = 0;
    slot_ = -1;
}
#endif

}  // namespace transhost
