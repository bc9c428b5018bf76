/*
 * Feeds y4m data in from memory or a file descriptor and passes output bytes to a stdio stream.
 * FileSource keeps the bytes between begin_ and end_ as a window in front of its descriptor, and
 * reading, skipping and peeking use up that window before they touch the descriptor. The
 * descriptor therefore stands ahead of position_ by exactly the buffered bytes, which is what lets
 * a skip seek once the window is empty. End of stream and read errors are remembered, so later
 * reads deliver nothing more from the descriptor.
 */
#include "io/byte_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>

#include "hostkit/system_text.h"
#else
#include <unistd.h>
#endif

namespace transhost {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

#ifdef _WIN32
using FileStatus = struct _stat64;
int statusOf(int fd, FileStatus &status) { return _fstat64(fd, &status); }
bool isRegular(const FileStatus &status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
int64_t seekTo(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
long long readSome(int fd, uint8_t *buffer, std::size_t count) {
    // _read takes an unsigned count and returns an int, so one call is capped at 1 GiB;
    // FileSource::read loops for the rest.
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, std::size_t{1} << 30)));
}
#else
using FileStatus = struct stat;
int statusOf(int fd, FileStatus &status) { return fstat(fd, &status); }
bool isRegular(const FileStatus &status) { return S_ISREG(status.st_mode); }
int64_t seekTo(int fd, int64_t offset, int whence) { return lseek(fd, static_cast<off_t>(offset), whence); }
long long readSome(int fd, uint8_t *buffer, std::size_t count) {
    return ::read(fd, buffer, std::min<std::size_t>(count, std::size_t{1} << 30));
}
#endif

}  // namespace

std::size_t ByteSource::skip(std::size_t count) {
    std::array<uint8_t, 65536> scratch;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(count - done, scratch.size());
        const std::size_t got = read(scratch.data(), want);
        done += got;
        // A short read means the end or an error by the contract of read(), so trying again would
        // gain nothing.
        if (got < want) break;
    }
    return done;
}

std::size_t MemorySource::read(uint8_t *buffer, std::size_t count) {
    // At the end of the block n is 0, and memcpy is then not called, so an empty block may have a
    // null data_.
    const std::size_t n = std::min(count, size_ - offset_);
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return n;
}

FileSource::FileSource(int fd, bool owned) : fd_(fd), owned_(owned), buffer_(kBufferBytes) {
    FileStatus status{};
    // When the status cannot be had, regular_ stays false and the descriptor is treated as a plain
    // stream.
    if (statusOf(fd_, status) != 0) return;
    if (!isRegular(status)) {
        widenPipe(fd_);
        return;
    }
    // Counting starts from the current offset, since a stdin that is a file may arrive already
    // partly read. If the offset cannot be had, the source counts as a stream from 0.
    const int64_t at = seekTo(fd_, 0, SEEK_CUR);
    regular_ = at >= 0;
    position_ = std::max<int64_t>(at, 0);
}

FileSource::~FileSource() {
    if (!owned_) return;
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
}

int64_t FileSource::fileSize() const {
    FileStatus status{};
    return statusOf(fd_, status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

std::size_t FileSource::readDescriptor(uint8_t *buffer, std::size_t count) {
    // Both states are final: a terminal, for one, could deliver more after an end, but callers
    // have already been told it is over.
    if (ended_ || errorNumber_ != 0) return 0;
    for (;;) {
        const long long n = readSome(fd_, buffer, count);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            ended_ = true;
            return 0;
        }
        if (errno != EINTR) {
            errorNumber_ = errno;
            return 0;
        }
    }
}

void FileSource::refill() {
    if (begin_ < end_) return;
    begin_ = 0;
    end_ = readDescriptor(buffer_.data(), buffer_.size());
}

std::size_t FileSource::read(uint8_t *buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = count - done;
        // Long reads bypass the buffer, but only once it is empty, or bytes would come out of
        // order. With 10 bytes buffered and 100000 wanted, 10 are copied first and the other 99990
        // are asked of the descriptor directly.
        if (begin_ == end_ && want >= buffer_.size()) {
            const std::size_t got = readDescriptor(buffer + done, want);
            if (got == 0) break;
            done += got;
            continue;
        }
        refill();
        const std::size_t n = std::min(want, end_ - begin_);
        if (n == 0) break;
        std::memcpy(buffer + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
    }
    position_ += static_cast<int64_t>(done);
    return done;
}

std::size_t FileSource::skip(std::size_t count) {
    const std::size_t buffered = std::min(count, end_ - begin_);
    begin_ += buffered;
    position_ += static_cast<int64_t>(buffered);
    if (buffered == count) return count;
    // The base version discards bytes through read(), which advances position_ itself.
    if (!regular_) return buffered + ByteSource::skip(count - buffered);
    // The buffer is empty now, so the descriptor stands at position_.
    const int64_t target = std::min(fileSize(), position_ + static_cast<int64_t>(count - buffered));
    // Seeking beyond the end would succeed, hence the clamp to the file size: at position 1000 of
    // a 5000-byte file, a skip of 6000 passes 4000.
    if (target > position_) {
        if (seekTo(fd_, target, SEEK_SET) != target) {
            errorNumber_ = errno ? errno : EIO;
            return buffered;
        }
        const std::size_t moved = static_cast<std::size_t>(target - position_);
        position_ = target;
        return buffered + moved;
    }
    return buffered;
}

std::size_t FileSource::peek(uint8_t *buffer, std::size_t count) {
    count = std::min(count, buffer_.size());
    // Too few bytes are buffered, so the unread ones move to the front to make room behind them.
    // position_ stays as it is, because nothing is handed out.
    if (end_ - begin_ < count) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < count) {
            const std::size_t got = readDescriptor(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) break;
            end_ += got;
        }
    }
    const std::size_t n = std::min(count, end_ - begin_);
    std::memcpy(buffer, buffer_.data() + begin_, n);
    return n;
}

void widenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    // 1 MiB: the most an unprivileged process may ask for by default.
    constexpr int kPipeBytes = 1 << 20;
    // For a descriptor that is not a pipe both calls fail, and the result is ignored.
    if (fcntl(fd, F_GETPIPE_SZ) < kPipeBytes) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
    (void)fd;
#endif
}

int openForReading(const std::string &path) {
#ifdef _WIN32
    return _wopen(hostkit::systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

bool StdioSink::write(const uint8_t *buffer, std::size_t count) {
    return std::fwrite(buffer, 1, count, file_) == count;
}

void useBinaryMode(std::FILE *standardStream) {
#ifdef _WIN32
    _setmode(_fileno(standardStream), _O_BINARY);
#else
    (void)standardStream;
#endif
}

}  // namespace transhost
