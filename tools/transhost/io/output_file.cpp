#include "io/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "failure.h"
#include "hostkit/system_text.h"
#include "io/kept_stdout.h"
#include "io/removal_on_signal.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace transhost {
namespace {

std::string lastError() { return std::strerror(errno); }

// What a path names, links followed.  `same` compares files, never names.
struct FileIdentity {
    uint64_t volume = 0, index = 0;
    bool known = false;
    bool same(const FileIdentity &o) const { return known && o.known && volume == o.volume && index == o.index; }
};

enum class Kind { Missing, Regular, Directory, Other };

struct Described {
    Kind kind = Kind::Missing;
    FileIdentity identity;
    int mode = -1;  // permission bits of a regular file
    long owner = -1, group = -1;
};

#ifdef _WIN32

// In UTF-16 units: a name's 255, and a path's with the \\?\ prefix.
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kPathLimit = 32767 - 1;

FileIdentity identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    FileIdentity id;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info))
        return id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.known = true;
    return id;
}

// NUL, CON, COM1 and the other reserved names, in any folder and with any
// extension, are devices (Wine reports NUL as a disk file).
bool namesDosDevice(const std::string &path) {
    const std::size_t start = path.find_last_of("/\\:") + 1;
    std::string stem = path.substr(start, path.find('.', start) - start);
    for (char &c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

Described describe(const std::string &path) {
    Described d;
    if (namesDosDevice(path)) {
        d.kind = Kind::Other;
        return d;
    }
    const HANDLE handle = CreateFileW(hostkit::systemPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return d;  // missing, or the open below says why
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        d.kind = Kind::Other;  // NUL, CON, a pipe
    } else if (GetFileInformationByHandle(handle, &info)) {
        d.kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Directory : Kind::Regular;
        d.identity = identityOfHandle(handle);
        d.mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
    }
    CloseHandle(handle);
    return d;
}

FileIdentity identityOfStream(std::FILE *stream) {
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

bool isTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }
std::string resolveLinks(const std::string &path) { return path; }
bool writable(const Described &d) { return d.mode != 0444; }
int openNew(const std::string &path, int) {
    return _wopen(hostkit::systemPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
int openExisting(const std::string &path) {
    return _wopen(hostkit::systemPath(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
bool keepMode(int, int) { return true; }
void keepOwner(std::FILE *, const Described &) {}
// "" when the file is in place, else why not.
std::string moveIntoPlace(const std::string &from, const std::string &to) {
    if (MoveFileExW(hostkit::systemPath(from).c_str(), hostkit::systemPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "";
    return hostkit::windowsErrorText(GetLastError());
}
int processId() { return _getpid(); }

#else

constexpr std::size_t kPathLimit = PATH_MAX - 1;

FileIdentity identityOf(const struct stat &st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
}

Described describe(const std::string &path) {
    Described d;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return d;  // missing, or the open below says why
    d.identity = identityOf(st);
    d.kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
    d.mode = static_cast<int>(st.st_mode & 0777);
    d.owner = static_cast<long>(st.st_uid);
    d.group = static_cast<long>(st.st_gid);
    return d;
}

FileIdentity identityOfStream(std::FILE *stream) {
    struct stat st;
    return fstat(fileno(stream), &st) == 0 ? identityOf(st) : FileIdentity{};
}

bool isTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (which may not exist yet).
std::string resolveLinks(const std::string &path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) fail(path, "cannot read the symbolic link: " + lastError());
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : directoryOf(current) + "/" + target;
    }
    fail(path, "too many levels of symbolic links");
}

bool writable(const Described &) { return true; }  // access() below
int openNew(const std::string &path, int mode) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? mode : 0666);
}
int openExisting(const std::string &path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }
// An existing file's exact permission bits, whatever the umask.
bool keepMode(int fd, int mode) { return mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0; }
// The replaced file's owner and group, where this user may give them (root
// rendering into someone's file); otherwise the file is the renderer's.
void keepOwner(std::FILE *file, const Described &d) {
    if (d.owner >= 0 && fchown(fileno(file), static_cast<uid_t>(d.owner), static_cast<gid_t>(d.group)) == 0)
        fchmod(fileno(file), static_cast<mode_t>(d.mode));  // as chown may have dropped bits
}
std::string moveIntoPlace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? "" : lastError();
}
int processId() { return static_cast<int>(getpid()); }

#endif

// Names are measured as the system limits them: in UTF-16 units on Windows
// (a character beyond U+FFFF counts two), in bytes elsewhere.
#ifdef _WIN32
constexpr const char *kLengthUnits = "characters";
std::size_t systemLength(const std::string &text) { return hostkit::wideFromUtf8(text).size(); }
#else
constexpr const char *kLengthUnits = "bytes";
std::size_t systemLength(const std::string &text) { return text.size(); }
#endif

std::size_t nameLimit(const std::string &directory) {
#ifdef _WIN32
    (void)directory;
    return kNameLimit;
#else
    const long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
#endif
}

std::size_t separatorAfterDirectory(const std::string &path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

// A temporary name: the prefix, six letters or digits, the suffix.
constexpr char kTemporaryPrefix[] = "transhost-";
constexpr char kTemporarySuffix[] = ".tmp";

// Six letters or digits that differ between processes and calls.
std::string uniqueLetters() {
    static uint64_t counter = 0;
    uint64_t x = (uint64_t(processId()) << 32) ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (++counter * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 6; ++i, x /= 36) letters += kLetters[x % 36];
    return letters;
}

std::FILE *streamOf(int fd, const std::string &name) {
    std::FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        const std::string why = lastError();
        if (fd >= 0) close(fd);
        fail(name, "cannot open: " + why);
    }
    return file;
}

void refuseInputs(const std::string &name, const FileIdentity &output, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs) {
        const FileIdentity id = input == "-" ? identityOfStream(stdin) : describe(input).identity;
        if (id.same(output))
            fail(name, "is also an input (" + (input == "-" ? std::string("stdin") : input) +
                           "); write the output to another file");
    }
}

}  // namespace

OutputFile::OutputFile(const std::string &path, const std::vector<std::string> &inputs)
    : name_(path == "-" ? "stdout" : path) {
    if (path == "-") {
        openStdout(inputs);
        return;
    }
    if (path.empty()) fail("output", "the name is empty");
    const Described existing = describe(path);
    if (existing.kind == Kind::Directory) fail(name_, "is a directory");
    refuseInputs(name_, existing.identity, inputs);
    if (existing.kind == Kind::Other) {
        // A device or FIFO (also /dev/stdout onto a pipe): written in
        // place, never replaced.  Opening a FIFO waits for its reader, as
        // any writer's would.
        file_ = streamOf(openExisting(path), name_);
#ifndef _WIN32
        widenPipe(fileno(file_));
#endif
        return;
    }
    target_ = resolveLinks(path);
    const std::size_t nameStart = separatorAfterDirectory(target_);
    if (nameStart == target_.size()) fail(name_, "names a directory, not a file");
    const std::string directory = nameStart ? target_.substr(0, nameStart) : ".";
    const std::size_t limit = nameLimit(directory);
    if (systemLength(target_.substr(nameStart)) > limit)
        fail(name_,
             "the name is longer than the " + std::to_string(limit) + " " + kLengthUnits + " this folder allows");
    if (systemLength(target_) > kPathLimit)
        fail(name_, "the path is longer than the " + std::to_string(kPathLimit) + " " + kLengthUnits + " allowed");
    if (existing.kind == Kind::Regular) {
#ifndef _WIN32
        if (access(target_.c_str(), W_OK) != 0) fail(name_, "is not writable: " + lastError());
#endif
        if (!writable(existing)) fail(name_, "is read-only");
    }
    openTemporaryIn(target_.substr(0, nameStart), existing.kind == Kind::Regular ? existing.mode : -1);
    if (existing.kind == Kind::Regular) keepOwner(file_, existing);
}

void OutputFile::openStdout(const std::vector<std::string> &inputs) {
    std::FILE *const out = keptStdout();
    if (isTerminal(out)) fail(name_, "is a terminal; give -o FILE (or pipe stdout into a program)");
    refuseInputs(name_, identityOfStream(out), inputs);
    useBinaryMode(out);
#ifndef _WIN32
    widenPipe(fileno(out));
#endif
    file_ = out;
}

// The temporary file, in the target's folder (so that the rename stays on
// one file system), under a name of its own of 20 characters, short enough
// for any folder.  `folder` is "" or ends in a separator.
void OutputFile::openTemporaryIn(const std::string &folder, int mode) {
    int fd = -1;
    const SignalHold hold;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath_ = folder + kTemporaryPrefix + uniqueLetters() + kTemporarySuffix;
        fd = openNew(tempPath_, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const std::string why = lastError();
        tempPath_.clear();
        fail(name_, "cannot create: " + why);
    }
    removalSlot_ = listForRemovalOnSignal(tempPath_);
    const bool kept = keepMode(fd, mode);
    file_ = kept ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        const std::string why = lastError();
        close(fd);
        hostkit::removeFile(tempPath_);
        unlistForRemovalOnSignal(removalSlot_);
        tempPath_.clear();
        fail(name_, (kept ? "cannot create: " : "cannot keep the file's permissions: ") + why);
    }
}

OutputFile::~OutputFile() {
    if (committed_ || file_ == keptStdout()) return;
    if (file_) std::fclose(file_);
    if (tempPath_.empty()) return;
    hostkit::removeFile(tempPath_);
    unlistForRemovalOnSignal(removalSlot_);
}

void OutputFile::write(const uint8_t *bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, file_) != count) fail(name_, "write failed: " + lastError());
}

void OutputFile::commit() {
    if (file_ == keptStdout()) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) fail(name_, "write failed: " + lastError());
        committed_ = true;
        return;
    }
    // No fsync: the rename makes the replacement atomic, and forcing a
    // whole render to the disk first would cost as much as writing it.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const std::string why = lastError();
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!flushed || closed != 0) fail(name_, "write failed: " + (flushed ? lastError() : why));
    if (!tempPath_.empty()) {
        if (const std::string why = moveIntoPlace(tempPath_, target_); !why.empty())
            fail(name_, "cannot move the finished file into place: " + why);
        unlistForRemovalOnSignal(removalSlot_);
    }
    committed_ = true;
}

}  // namespace transhost
