#include "io/file_mapping.h"

#include <cerrno>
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
void reportShrunkInput(int) {
    removeListedFilesNow();
    static const char kMessage[] = "transhost: an input file became shorter while it was being read\n";
    const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(1);
}

void installShrinkHandler() {
    struct sigaction action {};
    action.sa_handler = reportShrunkInput;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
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
        other.data_ = nullptr;
        other.base_ = nullptr;
        other.baseBytes_ = 0;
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
    std::call_once(installed, installShrinkHandler);
    release();
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t start = offset - offset % page;
    const std::size_t bytes = count + static_cast<std::size_t>(offset - start);
    void *base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) return false;
    // Reading a byte of every page maps the pages here, on the reader's
    // thread (a read fault maps the page's cached neighbours along with it,
    // and reads the file where it is not cached yet), so that the renders
    // find them mapped.  MAP_POPULATE would take the pages one by one, and
    // on a writable private mapping would copy every one of them.
    const volatile uint8_t *bytesOfView = static_cast<const volatile uint8_t *>(base);
    for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(page)) (void)bytesOfView[at];
    base_ = base;
    baseBytes_ = bytes;
    data_ = static_cast<uint8_t *>(base) + (offset - start);
    return true;
}

void FileMapping::release() {
    if (base_) munmap(base_, baseBytes_);
    data_ = nullptr;
    base_ = nullptr;
    baseBytes_ = 0;
}
#endif

}  // namespace transhost
