#include "io/kept_stdout.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace transhost {
namespace {

std::FILE *kept = nullptr;

#ifdef _WIN32
// Descriptor 1 onto stderr (else the null device), and the standard output
// handle onto what descriptor 1 now is, for modules that write to the handle
// or bring a C runtime of their own.
bool pointStdoutAtStderr() {
    if (_dup2(2, 1) != 0) {
        const int null = _open("NUL", _O_WRONLY);
        if (null < 0) return false;
        const bool moved = _dup2(null, 1) == 0;
        _close(null);
        if (!moved) return false;
    }
    return SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1))) != 0;
}

int keepDescriptor1() {
    const int fd = _dup(1);
    // Not inherited by the processes a module starts.
    if (fd >= 0) SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), HANDLE_FLAG_INHERIT, 0);
    return fd;
}

void closeDescriptor(int fd) { _close(fd); }
std::FILE *streamOver(int fd) { return _fdopen(fd, "wb"); }
#else
bool pointStdoutAtStderr() {
    if (dup2(STDERR_FILENO, STDOUT_FILENO) == STDOUT_FILENO) return true;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return false;
    const bool moved = dup2(null, STDOUT_FILENO) == STDOUT_FILENO;
    close(null);
    return moved;
}

int keepDescriptor1() { return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); }
void closeDescriptor(int fd) { close(fd); }
std::FILE *streamOver(int fd) { return fdopen(fd, "wb"); }
#endif

}  // namespace

void divertStdoutToStderr() {
    if (kept) return;
    std::fflush(stdout);
    const int fd = keepDescriptor1();
    if (fd < 0) return;  // no stdout: nothing to keep apart
    std::FILE *stream = streamOver(fd);
    if (!stream) {
        closeDescriptor(fd);
        return;
    }
    if (!pointStdoutAtStderr()) {
        std::fclose(stream);
        return;
    }
    kept = stream;
    // A module's lines reach stderr as they are printed (the Windows C
    // runtime has no line buffering).
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
}

std::FILE *keptStdout() { return kept ? kept : stdout; }

}  // namespace transhost
