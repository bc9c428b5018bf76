/*
 * Opens a y4m clip, finds out how many frames it has and hands them out in order, either as views
 * of the file's pages or through the y4m reader. The constructor reads the header and, for a
 * regular file, works out the frame layout from its size. Counting a stream instead copies it to a
 * temporary file, which then replaces the stream as the reader's source. Frames are viewed as long
 * as viewed_ is set; the first one that cannot be viewed sends it and the rest to the reader. A
 * count taken from the layout holds only if the FRAME lines are equally long, so check() compares
 * them once such a count was asked for.
 */
#include "io/clip_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "failure.h"
#include "hostkit/counted_text.h"
#include "hostkit/system_text.h"
#include "io/conversion_hint.h"
#include "io/file_mapping.h"

namespace transhost {
namespace {

constexpr char kFrameLine[] = "FRAME\n";
// The terminating zero is not counted, which leaves 6 bytes.
constexpr std::size_t kFrameLineBytes = sizeof kFrameLine - 1;

std::string temporaryDirectory() {
#ifdef _WIN32
    // TMP, TEMP, ... as Windows chooses, also a folder that is missing: the
    // error then names it.
    wchar_t dir[MAX_PATH + 1];
    const DWORD units = GetTempPathW(MAX_PATH + 1, dir);
    // A result above MAX_PATH is the size the buffer would have needed, and dir then holds no
    // path; the current folder is used instead.
    if (units == 0 || units > MAX_PATH) return ".";
    return hostkit::utf8FromWide(std::wstring_view(dir, units > 1 && dir[units - 1] == L'\\' ? units - 1 : units));
#else
    const char *dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return dir && *dir ? dir : "/tmp";
#endif
}

// A new file in `dir` that disappears when closed and that no child process
// inherits (a module may start some); -1 with errno set.
int createUnlinkedFile(const std::string &dir) {
#ifdef _WIN32
    // Process id and serial number keep the names of one process apart; a name left over from
    // another one gives EEXIST, and the next number is tried.
    static int serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = dir + "\\transhost-spool-" + std::to_string(_getpid()) + "-" + std::to_string(++serial);
        const int fd = _wopen(hostkit::systemPath(path).c_str(),
                              _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
#else
    std::string path = dir + "/transhost-spool-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    // The name goes at once, while the data lives on until the descriptor is closed, so nothing
    // stays behind even if the process is killed.
    if (fd >= 0) unlink(path.c_str());
    return fd;
#endif
}

// One call may write only part of the bytes, so it loops until all are out. On failure errno is
// set, also for a write of 0 bytes, which sets none itself and is reported as a full disk.
bool writeAll(int fd, const uint8_t *bytes, std::size_t count) {
    while (count > 0) {
#ifdef _WIN32
        const int n = _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(count, std::size_t{1} << 30)));
#else
        const ssize_t n = ::write(fd, bytes, count);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool rewindDescriptor(int fd) {
#ifdef _WIN32
    return _lseeki64(fd, 0, SEEK_SET) == 0;
#else
    return lseek(fd, 0, SEEK_SET) == 0;
#endif
}

// Writes frames to a spool file on a thread of its own, so that the stream
// is read while the frame before is written: two pictures, one filled by
// the caller while the other is written.
class SpoolWriter {
public:
    explicit SpoolWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    // Frames already handed over are still written before the thread ends, unless a write failed.
    // The join must come before the descriptor is closed.
    ~SpoolWriter() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    SpoolWriter(const SpoolWriter &) = delete;
    SpoolWriter &operator=(const SpoolWriter &) = delete;

    // The picture to fill with the next frame, or null once a write failed.
    Picture *nextPicture() {
        std::unique_lock lock(mutex_);
        // Frame n lives in pictures_[n % 2], so a slot is free while fewer than two frames are
        // pending. With 3 handed and 2 written, the thread is busy with frame 2 in slot 0 and the
        // caller fills slot 1. The slot counts as pending only after hand(), so a picture that was
        // never handed over is not written.
        changed_.wait(lock, [&] { return errorNumber_ != 0 || handed_ - written_ < 2; });
        return errorNumber_ != 0 ? nullptr : &pictures_[handed_ % 2];
    }
    void hand() {
        {
            std::lock_guard lock(mutex_);
            ++handed_;
        }
        changed_.notify_all();
    }
    // Waits for the frames handed so far; the errno of a failed write, or 0.
    int finish() {
        std::unique_lock lock(mutex_);
        // A failed frame never raises written_, so without the error test this would wait forever.
        changed_.wait(lock, [&] { return errorNumber_ != 0 || written_ == handed_; });
        return errorNumber_;
    }

private:
    void run() {
        for (;;) {
            Picture *picture = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return closing_ || written_ < handed_; });
                // Closing alone does not end the loop while frames are pending. After a failed
                // write written_ stays behind handed_, so the wait passes at once and the thread
                // returns here.
                if (written_ == handed_ || errorNumber_ != 0) return;
                picture = &pictures_[written_ % 2];
            }
            // Written without the lock, so that the caller can fill the other picture meanwhile;
            // this slot is not given out again until written_ has moved on.
            const bool ok = writeAll(fd_, reinterpret_cast<const uint8_t *>(kFrameLine), kFrameLineBytes) &&
                            writeAll(fd_, picture->data(), picture->byteCount());
            {
                std::lock_guard lock(mutex_);
                if (ok)
                    ++written_;
                else
                    errorNumber_ = errno ? errno : EIO;
            }
            changed_.notify_all();
        }
    }

    int fd_;
    Picture pictures_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t handed_ = 0, written_ = 0;
    int errorNumber_ = 0;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace

ClipInput::ClipInput(const std::string &path) : name_(path == "-" ? "stdin" : path) {
    int fd = 0;
    if (path == "-") {
        useBinaryMode(stdin);
    } else {
        std::error_code ec;
        // On POSIX systems a directory can be opened for reading and fails only at the first read,
        // so it is caught here for a clearer message.
        if (std::filesystem::is_directory(hostkit::pathFromUtf8(path), ec))
            fail(name_, "is a directory, not a y4m stream");
        fd = openForReading(path);
        if (fd < 0) fail(name_, std::string("cannot open: ") + std::strerror(errno));
    }
    // stdin is not owned and stays open when the clip is gone.
    source_ = std::make_unique<FileSource>(fd, path != "-");
    reader_ = std::make_unique<Y4mReader>(*source_);
    std::string error;
    if (!reader_->readHeader(error)) fail(name_, error == kNotY4mMessage ? error + y4mConversionHint(path) : error);
    header_ = reader_->header();
    // Must follow readHeader(): the layout is measured from the position where the header ended,
    // which is where frame 0's FRAME line begins.
    if (source_->isRegularFile()) measureLayout();
    if (layoutLineBytes_ != 0) viewFrom(*source_, source_->position(), layoutLineBytes_);
}

void ClipInput::viewFrom(FileSource &file, int64_t firstLineAt, std::size_t lineBytes) {
    // Without file mapping viewed_ stays null, and frames go through the reader.
    if (!FileMapping::available()) return;
    viewed_ = &file;
    firstLineAt_ = firstLineAt;
    viewLineBytes_ = lineBytes;
}

// Members are destroyed in reverse order of declaration, so the reader goes before the sources it
// reads from.
ClipInput::~ClipInput() = default;

// Divides what follows the header by the size of one frame. With a 6-byte line and a picture of
// 115200 bytes a frame takes 115206, so 1152060 bytes make 10 frames. With 100 bytes more, the
// message says that frame 10 is truncated, with 94 of 115200 bytes. An error is only stored here,
// because a render with a given frame count does not need the layout.
void ClipInput::measureLayout() {
    const int64_t bytes = source_->fileSize() - source_->position();
    if (bytes <= 0) {
        frameCount_ = 0;
        return;
    }
    char line[kMaxLineBytes + 1];
    // Peeking leaves the line unread, so the reader still finds it as the start of frame 0.
    const std::size_t got = source_->peek(reinterpret_cast<uint8_t *>(line), sizeof line);
    const char *end = std::find(line, line + got, '\n');
    const std::string_view text(line, static_cast<std::size_t>(end - line));
    if (end == line + got || text.substr(0, 5) != "FRAME" || (text.size() > 5 && text[5] != ' ')) {
        layoutError_ = "frame 0: expected a FRAME line";
        return;
    }
    const std::size_t lineBytes = text.size() + 1;
    const int64_t frameBytes = static_cast<int64_t>(lineBytes + header_.size.frameBytes());
    const int64_t rest = bytes % frameBytes;
    if (rest == 0) {
        frameCount_ = bytes / frameBytes;
        layoutLineBytes_ = lineBytes;
        return;
    }
    const int64_t payload = rest - static_cast<int64_t>(lineBytes);
    layoutError_ = "frame " + std::to_string(bytes / frameBytes) + " is truncated" +
                   (payload > 0 ? " (" + std::to_string(payload) + " of " + std::to_string(header_.size.frameBytes()) +
                                      " bytes)"
                                : "") +
                   ", or FRAME lines of other lengths keep its size from giving a frame count (give --frames N)";
}

int64_t ClipInput::countFrames(int64_t limit) {
    if (isFile()) {
        if (frameCount_ < 0) fail(name_, layoutError_);
        // Set only when the count is really used; otherwise it stays 0 and check() accepts FRAME
        // lines of differing lengths.
        confirmedLineBytes_ = layoutLineBytes_;
        return frameCount_;
    }
    return spool(limit);
}

int64_t ClipInput::spool(int64_t limit) {
    const std::string dir = temporaryDirectory();
#ifdef _WIN32
    const std::string remedy = " (set TMP to a folder with room, or give --frames N)";
#else
    const std::string remedy = " (set TMPDIR to a folder with room, or give --frames N)";
#endif
    const int fd = createUnlinkedFile(dir);
    if (fd < 0)
        fail(name_, "cannot create a temporary file in " + dir + " to count its frames: " + std::strerror(errno) + remedy);
    // Takes ownership of fd at once, so that a failure further down closes the file. It is
    // declared before the writer, whose thread has therefore ended by the time the descriptor is
    // closed.
    std::unique_ptr<FileSource> spool = std::make_unique<FileSource>(fd, true);
    int64_t count = 0;
    int writeError = 0;
    {
        SpoolWriter writer(fd);
        std::string error;
        // The limit is tested first, so no frame beyond it is read from the stream. A null picture
        // means a write failed, and finish() then returns the reason.
        for (Picture *picture; (limit < 0 || count < limit) && (picture = writer.nextPicture()); ++count) {
            const FrameStatus status = reader_->readFrame(*picture, error);
            // Here the end of the stream is the expected way to stop, so it must be caught before
            // check(), which would report it as a missing frame.
            if (status == FrameStatus::End) break;
            check(status, error, count);
            writer.hand();
        }
        writeError = writer.finish();
    }
    if (writeError != 0)
        fail(name_, "cannot copy its frames to a temporary file in " + dir + " to count them: " +
                        std::strerror(writeError) + remedy);
    // The writer moved the offset of the descriptor that spool shares. Its position_ is still 0
    // from construction, so the offset must go back to 0 for the two to agree.
    if (!rewindDescriptor(fd)) fail(name_, std::string("cannot read back its temporary copy: ") + std::strerror(errno));
    spool_ = std::move(spool);
    // The copy holds only frames and no header line, so the reader is given the header already
    // read.
    reader_ = std::make_unique<Y4mReader>(*spool_, header_);
    frameCount_ = count;
    // Each line was written as a bare FRAME, whatever parameters the stream's own had, so the
    // copy's frames are equally long.
    confirmedLineBytes_ = kFrameLineBytes;
    viewFrom(*spool_, 0, kFrameLineBytes);
    return count;
}

// Turns a reader's result for frame k into a Failure unless the frame is good. An end counts as an
// error here, since callers ask for frames they need; k is then also the number of frames the clip
// had.
void ClipInput::check(FrameStatus status, const std::string &error, int64_t k) const {
    if (status == FrameStatus::Error) fail(name_, error);
    if (status == FrameStatus::End)
        fail(name_, "has only " + hostkit::countedText(k, "frame") +
                        (framesNeeded_ > k ? ", " + hostkit::countedText(framesNeeded_, "is needed", "are needed") : ""));
    if (confirmedLineBytes_ != 0 && reader_->frameLineBytes() != confirmedLineBytes_)
        fail(name_, "frame " + std::to_string(k) + ": its FRAME line has " + std::to_string(reader_->frameLineBytes()) +
                        " bytes where frame 0's has " + std::to_string(confirmedLineBytes_) +
                        ", so its size gives no frame count (give --frames N)");
}

// Where frame k's FRAME line starts in the viewed file.
int64_t ClipInput::viewedLineAt(int64_t k) const {
    // With the first line at byte 60, 6-byte lines and 115200-byte pictures, frame 2 starts at 60
    // + 2 * 115206 = 230472.
    return firstLineAt_ + k * static_cast<int64_t>(viewLineBytes_ + header_.size.frameBytes());
}

// Frame k as a view of the file, its FRAME line checked; false when it
// has to be read instead: the system refused the view, or the line is not
// the one the layout rests on (then reading it gives the error when the
// count rests on the layout, and the frame when --frames gave the count).
bool ClipInput::showView(int64_t k, SourceFrame &frame) {
    const std::size_t pictureBytes = header_.size.frameBytes();
    const int64_t lineAt = viewedLineAt(k);
    // The size is asked anew for each frame, because touching mapped pages beyond the end of a
    // file that has shrunk raises a fault instead of returning an error.
    if (viewed_->fileSize() < lineAt + static_cast<int64_t>(viewLineBytes_ + pictureBytes))
        fail(name_, "frame " + std::to_string(k) + " is truncated: the file became shorter while it was read");
    FileMapping view;
    if (!view.map(viewed_->descriptor(), lineAt, viewLineBytes_ + pictureBytes)) return false;
    const uint8_t *line = view.data();
    const uint8_t *lineEnd = std::find(line, line + viewLineBytes_, uint8_t{'\n'});
    // Reading line[5] is within the view: a measured line has at least the 5 letters and its
    // newline.
    const bool frameLine = std::equal(line, line + 5, "FRAME") && (line[5] == ' ' || line[5] == '\n');
    // The newline must be the last byte of the expected length. A shorter line has it earlier, and
    // in a longer one it is not found at all.
    if (!frameLine || lineEnd != line + viewLineBytes_ - 1) return false;
    frame.show(std::move(view), viewLineBytes_, header_.size);
    return true;
}

// Hands frame k and those after it to the reader, which then reads them
// from the start of frame k.
void ClipInput::stopViewing(int64_t k) {
    const int64_t lineAt = viewedLineAt(k);
    // Views do not move the source, so it still stands where the reader left it and has to catch
    // up. If frames 0 to 4 were views of 115206 bytes each, 576030 bytes are skipped before frame
    // 5 is read.
    if (lineAt > viewed_->position()) viewed_->skip(static_cast<std::size_t>(lineAt - viewed_->position()));
    reader_->resumeAfter(k);
    viewed_ = nullptr;
}

void ClipInput::readFrame(int64_t k, SourceFrame &frame) {
    if (viewed_) {
        if (showView(k, frame)) return;
        // This clears viewed_ for good, so later frames go straight to the reader without another
        // try at a view.
        stopViewing(k);
    }
    std::string error;
    check(reader_->readFrame(frame.picture(), error), error, k);
}

void ClipInput::skipFrame(int64_t k) {
    // A view is found by its frame number, so there is nothing to move past; the reader, by
    // contrast, must pass each frame in turn.
    if (viewed_) return;
    std::string error;
    check(reader_->skipFrame(error), error, k);
}

}  // namespace transhost
