#include "io/kept_stdout.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "hostkit/system_text.h"
#else
#include <unistd.h>
#endif

namespace transhost {
namespace {

std::FILE *kept = nullptr;

#ifdef _WIN32
// Descriptor 1 onto stderr, else the null device.
bool pointDescriptor1AtStderr() {
    if (_dup2(2, 1) == 0) return true;
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0) return false;
    const bool moved = _dup2(null, 1) == 0;
    _close(null);
    return moved;
}

// A copy of descriptor 1 that no child process inherits: the C runtime's
// _dup makes an inheritable handle.
int keepDescriptor1() {
    const int fd = _dup(1);
    if (fd >= 0 && !SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), HANDLE_FLAG_INHERIT, 0)) {
        _close(fd);
        return -1;
    }
    return fd;
}

bool putDescriptor1Back(int fd) { return _dup2(fd, 1) == 0 && followDescriptor1(); }
void closeDescriptor(int fd) { _close(fd); }
std::FILE *streamOver(int fd) { return _fdopen(fd, "wb"); }
std::string systemError() { return hostkit::windowsErrorText(GetLastError()); }
#else
bool pointDescriptor1AtStderr() {
    if (dup2(STDERR_FILENO, STDOUT_FILENO) == STDOUT_FILENO) return true;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return false;
    const bool moved = dup2(null, STDOUT_FILENO) == STDOUT_FILENO;
    close(null);
    return moved;
}

int keepDescriptor1() { return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); }
bool putDescriptor1Back(int fd) { return dup2(fd, STDOUT_FILENO) == STDOUT_FILENO; }
void closeDescriptor(int fd) { close(fd); }
std::FILE *streamOver(int fd) { return fdopen(fd, "wb"); }
std::string systemError() { return std::strerror(errno); }
#endif

}  // namespace

bool followDescriptor1() {
#ifdef _WIN32
    return SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1))) != 0;
#else
    return true;
#endif
}

std::string divertStdoutToStderr(bool (*lastStep)()) {
    if (kept) return "";
    std::fflush(stdout);
#ifdef _WIN32
    if (_get_osfhandle(1) < 0) return "";  // no stdout: nothing to keep apart
#else
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) return "";
#endif
    const int fd = keepDescriptor1();
    if (fd < 0) return "cannot keep a descriptor of its own: " + systemError();
    std::FILE *stream = streamOver(fd);
    if (!stream) {
        const std::string why = systemError();
        closeDescriptor(fd);
        return "cannot keep a descriptor of its own: " + why;
    }
    const bool moved = pointDescriptor1AtStderr();
    if (!moved || !lastStep()) {
        const std::string why = systemError();
        // Descriptor 1 may have moved already: put it back, so that nothing
        // meant for the stream goes to stderr.
        if (moved) putDescriptor1Back(fd);
        std::fclose(stream);
        return "cannot point descriptor 1 away from the output stream: " + why;
    }
    kept = stream;
    // A module's lines reach stderr as they are printed (the Windows C
    // runtime has no line buffering).
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    return "";
}

std::FILE *keptStdout() { return kept ? kept : stdout; }

}  // namespace transhost
