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
        size_ = other.size_;
        base_ = other.base_;
        baseBytes_ = other.baseBytes_;
        other.data_ = nullptr;
        other.size_ = 0;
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
    // Read-only while the pages are read in, so that populating maps the
    // page cache's pages instead of copying each one; writable after,
    // where the first write to a page copies it.
    void *base = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) return false;
    if (mprotect(base, bytes, PROT_READ | PROT_WRITE) != 0) {
        const int error = errno;
        munmap(base, bytes);
        errno = error;
        return false;
    }
    base_ = base;
    baseBytes_ = bytes;
    data_ = static_cast<uint8_t *>(base) + (offset - start);
    size_ = count;
    return true;
}

void FileMapping::release() {
    if (base_) munmap(base_, baseBytes_);
    data_ = nullptr;
    size_ = 0;
    base_ = nullptr;
    baseBytes_ = 0;
}
#endif

}  // namespace transhost
