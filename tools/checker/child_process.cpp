#include "checker/child_process.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <mutex>

#include "hostkit/system_text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace transhost {
namespace {

using Clock = std::chrono::steady_clock;

// Before its first message a child is given this much more than the time
// limit: starting a process takes long under Wine and on a loaded machine.
constexpr double kStartSeconds = 20;

// Splits what arrives into lines; each complete one goes to `onLine`.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(const std::string &)> &onLine) : onLine_(onLine) {}
    void feed(const char *bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != '\n') {
                partial_ += bytes[i];
                continue;
            }
            onLine_(partial_);
            partial_.clear();
        }
    }

private:
    const std::function<void(const std::string &)> &onLine_;
    std::string partial_;
};

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

#ifdef _WIN32

std::wstring selfPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n < path.size() ? n : 0);
    return path;
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring &argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::string exceptionText(DWORD code) {
    char text[64];
    if (code == 0xC0000005u) return "access violation (0xC0000005)";
    if (code == 0xC00000FDu) return "stack overflow (0xC00000FD)";
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Handles are inherited by every process created while they are
// inheritable; the children are started one at a time so that each gets
// only its own pipe.
std::mutex startLock;

}  // namespace

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds,
                           const std::function<void(const std::string &)> &onLine) {
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        outcome.why = "cannot make a pipe: " + hostkit::windowsErrorText(GetLastError());
        return outcome;
    }
    PROCESS_INFORMATION process{};
    {
        const std::lock_guard<std::mutex> lock(startLock);
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
        HANDLE errorOut = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &errorOut, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
        const std::wstring exe = selfPath();
        std::wstring commandLine = quoted(exe) + L" check-child " +
                                   std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd));
        for (const std::string &argument : arguments) commandLine += L" " + quoted(hostkit::wideFromUtf8(argument));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = nul;
        startup.hStdError = errorOut ? errorOut : nul;
        const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process);
        if (!started) outcome.why = "cannot start transhost: " + hostkit::windowsErrorText(GetLastError());
        CloseHandle(writeEnd);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        if (errorOut) CloseHandle(errorOut);
        if (!started) {
            CloseHandle(readEnd);
            return outcome;
        }
    }
    CloseHandle(process.hThread);

    LineSplitter lines(onLine);
    Clock::time_point deadline = deadlineAfter(timeoutSeconds + kStartSeconds);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the child closed its end
        if (available > 0) {
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            lines.feed(buffer, got);
            deadline = deadlineAfter(timeoutSeconds);
            continue;
        }
        if (Clock::now() >= deadline) {
            timedOut = true;
            TerminateProcess(process.hProcess, 124);
            break;
        }
        WaitForSingleObject(process.hProcess, 2);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (code >= 0xC0000000u) {
        outcome.end = ChildOutcome::End::Crashed;
        outcome.why = exceptionText(code);
    } else {
        outcome.end = ChildOutcome::End::Exited;
        outcome.exitCode = static_cast<int>(code);
    }
    return outcome;
}

#else

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

constexpr int kChannelFd = 3;

}  // namespace

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds,
                           const std::function<void(const std::string &)> &onLine) {
    ChildOutcome outcome;
    const std::string exe = selfPath();
    std::vector<std::string> words = {exe, "check-child", std::to_string(kChannelFd)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return outcome;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.why = std::string("cannot start transhost: ") + std::strerror(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return outcome;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec: the parent may have threads.
        if (pipeEnds[1] == kChannelFd)
            fcntl(kChannelFd, F_SETFD, 0);
        else
            dup2(pipeEnds[1], kChannelFd);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);

    LineSplitter lines(onLine);
    Clock::time_point deadline = deadlineAfter(timeoutSeconds + kStartSeconds);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd watch{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left < 1000 ? left : 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its end
        lines.feed(buffer, static_cast<std::size_t>(got));
        deadline = deadlineAfter(timeoutSeconds);
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildOutcome::End::Crashed;
        const int signal = WTERMSIG(status);
        const char *name = sigabbrev_np(signal);
        outcome.why = "signal " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
    } else {
        outcome.end = ChildOutcome::End::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

#endif

}  // namespace transhost
