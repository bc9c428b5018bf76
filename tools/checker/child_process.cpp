#include "checker/child_process.h"

#include "checker/child_channel.h"
#include "checker/number_text.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>

#include "hostkit/system_text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace checker {
namespace {

using Clock = std::chrono::steady_clock;

// Before its first message a child is given this much more than the time
// limit: starting a process takes long under Wine and on a loaded machine.
constexpr double kStartSeconds = 20;
// What one round reads from one pipe at most, so that a process that
// keeps writing cannot keep the loop from looking at the clock.
constexpr std::size_t kReadPerRound = 1 << 16;
// Far longer than any message of a child.
constexpr std::size_t kLongestLine = 1 << 20;
// How long a killed child is waited for at most.
constexpr double kReapSeconds = 5;

// Splits what arrives into lines; each complete one goes to `onLine`
// until it refuses one.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<bool(const std::string &)> &onLine) : onLine_(onLine) {}
    // False once a line was refused; `lines` counts the lines handed on.
    bool feed(const char *bytes, std::size_t size, std::size_t &lines) {
        for (std::size_t i = 0; i < size; ++i) {
            // A line longer than any message is handed on as it is (and
            // refused) rather than kept growing.
            if (bytes[i] != '\n' && partial_.size() < kLongestLine) {
                partial_ += bytes[i];
                continue;
            }
            ++lines;
            if (!onLine_(partial_)) return false;
            partial_.clear();
        }
        return true;
    }

private:
    const std::function<bool(const std::string &)> &onLine_;
    std::string partial_;
};

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

#ifdef _WIN32
using PipeEnd = HANDLE;
#else
using PipeEnd = int;
#endif

// Reads what is in `pipe` now (at most kReadPerRound); false at its end.
bool readAvailable(PipeEnd pipe, const std::function<bool(const char *, std::size_t)> &take);

// The three pipes of a check child (report channel, stdout, stderr), read
// a round at a time: the channel line by line to `io.onLine`, the streams
// to `io.onOutput`.  Every complete line of the channel restarts the time
// limit (bytes without a newline do not: a child cannot hold the limit off
// by dribbling); before the first line the child has kStartSeconds more.
class ChildPipes {
public:
    ChildPipes(PipeEnd channel, PipeEnd output, PipeEnd error, const ChildIo &io, double timeoutSeconds)
        : pipes_{channel, output, error}, io_(io), lines_(io.onLine), timeoutSeconds_(timeoutSeconds),
          deadline_(deadlineAfter(timeoutSeconds + kStartSeconds)) {}

    // Reads what each open pipe holds now, the streams before the channel.
    void readRound() {
        for (int stream = 1; stream <= 2; ++stream)
            if (open_[stream])
                open_[stream] = readAvailable(pipes_[stream], [&](const char *bytes, std::size_t n) {
                    if (io_.onOutput) io_.onOutput(stream, bytes, n);
                    return true;
                });
        if (open_[0])
            open_[0] = readAvailable(pipes_[0], [&](const char *bytes, std::size_t n) {
                std::size_t lines = 0;
                stopped_ = !lines_.feed(bytes, n, lines);
                if (lines > 0) deadline_ = deadlineAfter(timeoutSeconds_);
                return !stopped_;
            });
    }

    PipeEnd pipe(int k) const { return pipes_[k]; }
    bool open(int k) const { return open_[k]; }
    // A line of the channel was refused: the child is to be stopped.
    bool stopped() const { return stopped_; }
    Clock::time_point deadline() const { return deadline_; }

private:
    PipeEnd pipes_[3];
    bool open_[3] = {true, true, true};
    const ChildIo &io_;
    LineSplitter lines_;
    double timeoutSeconds_;
    Clock::time_point deadline_;
    bool stopped_ = false;
};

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
    if (code == 0xC0000005u) return "access violation (0xc0000005)";
    if (code == 0xC00000FDu) return "stack overflow (0xc00000fd)";
    if (code == 0xC0000409u || code == 0xC0000602u) return "fail-fast exit (" + hexText(code, 8) + ")";
    return "exception " + hexText(code, 8);
}

std::string windowsError(const char *what) { return std::string(what) + ": " + hostkit::windowsErrorText(GetLastError()); }

// A pipe whose child end alone is inheritable.
struct Pipe {
    HANDLE parent = nullptr, child = nullptr;
    ~Pipe() {
        if (parent) CloseHandle(parent);
        if (child) CloseHandle(child);
    }
    // `childReads`: the child reads, the parent writes.
    bool make(bool childReads) {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return false;
        parent = childReads ? writeEnd : readEnd;
        child = childReads ? readEnd : writeEnd;
        return SetHandleInformation(child, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
    }
    void closeChildEnd() {
        CloseHandle(child);
        child = nullptr;
    }
};

bool readAvailable(HANDLE pipe, const std::function<bool(const char *, std::size_t)> &take) {
    char buffer[4096];
    std::size_t taken = 0;
    while (taken < kReadPerRound) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
            return false;
        taken += got;
        if (!take(buffer, got)) return true;
    }
    return true;
}

}  // namespace

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds, const ChildIo &io) {
    ChildOutcome outcome;
    Pipe channel, input, output, error;
    if (!channel.make(false) || !input.make(true) || !output.make(false) || !error.make(false)) {
        outcome.why = windowsError("cannot make a pipe");
        return outcome;
    }
    // Every process of the child's is in this job; closing the job's last
    // handle ends them all.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        outcome.why = windowsError("cannot make a job object");
        return outcome;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    // Only the four pipe ends are inherited, also while other threads start
    // children of their own.  Detached, the child has no console, so no
    // console host joins its job.
    HANDLE inherited[] = {channel.child, input.child, output.child, error.child};
    SIZE_T attributeBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    std::vector<char> attributeStorage(attributeBytes);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes)) {
        outcome.why = windowsError("cannot list the handles a child inherits");
        CloseHandle(job);
        return outcome;
    }
    // Once initialised, the list is deleted on every path.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        outcome.why = windowsError("cannot list the handles a child inherits");
        DeleteProcThreadAttributeList(attributes);
        CloseHandle(job);
        return outcome;
    }
    const std::wstring exe = selfPath();
    std::wstring commandLine =
        quoted(exe) + L" check-child " + std::to_wstring(reinterpret_cast<std::uintptr_t>(channel.child));
    for (const std::string &argument : arguments) commandLine += L" " + quoted(hostkit::wideFromUtf8(argument));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.child;
    startup.StartupInfo.hStdOutput = output.child;
    startup.StartupInfo.hStdError = error.child;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr,
                                        nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        outcome.why = windowsError("cannot start transhost");
        CloseHandle(job);
        return outcome;
    }
    // Assigned before it runs, so that nothing it starts escapes the job.
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        outcome.why = windowsError("cannot put the check process into a job object");
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        return outcome;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    channel.closeChildEnd();
    input.closeChildEnd();
    output.closeChildEnd();
    error.closeChildEnd();
    DWORD written = 0;
    WriteFile(input.parent, io.input.data(), static_cast<DWORD>(io.input.size()), &written, nullptr);
    CloseHandle(input.parent);
    input.parent = nullptr;

    ChildPipes pipes(channel.parent, output.parent, error.parent, io, timeoutSeconds);
    bool exited = false, timedOut = false;
    for (;;) {
        exited = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        pipes.readRound();
        if (pipes.stopped() || exited) break;
        if (Clock::now() >= pipes.deadline()) {
            timedOut = true;
            break;
        }
        WaitForSingleObject(process.hProcess, kPollMilliseconds);
    }
    const bool stopped = pipes.stopped();
    if (exited && !stopped) {
        // The processes still in the job but the child (which Wine may list
        // for a moment after its end).
        struct {
            JOBOBJECT_BASIC_PROCESS_ID_LIST list;
            ULONG_PTR more[63];
        } ids{};
        ids.list.NumberOfAssignedProcesses = 64;
        if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
            const DWORD childId = GetProcessId(process.hProcess);
            for (DWORD k = 0; k < ids.list.NumberOfProcessIdsInList && k < 64; ++k)
                if (ids.list.ProcessIdList[k] != childId) outcome.leftProcesses = true;
            if (ids.list.NumberOfAssignedProcesses > ids.list.NumberOfProcessIdsInList) outcome.leftProcesses = true;
        }
    }
    TerminateJobObject(job, 124);
    WaitForSingleObject(process.hProcess, static_cast<DWORD>(kReapSeconds * 1000));  // ended by the line above
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (stopped) {
        outcome.end = ChildOutcome::End::Stopped;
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

// The child's descriptor of its channel.
constexpr int kChannelFd = 3;
// Pipe ends of the parent sit above the child's descriptors, so that
// moving them into place never lands one on another.
constexpr int kLowestParentFd = 10;

struct Pipe {
    int ends[2] = {-1, -1};  // read, write
    ~Pipe() {
        for (const int fd : ends)
            if (fd >= 0) close(fd);
    }
    bool make() {
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        for (int &fd : ends)
            if (fd < kLowestParentFd) {
                const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kLowestParentFd);
                close(fd);
                fd = moved;
                if (fd < 0) return false;
            }
        return true;
    }
    int release(int which) {
        const int fd = ends[which];
        ends[which] = -1;
        return fd;
    }
};

bool readAvailable(int fd, const std::function<bool(const char *, std::size_t)> &take) {
    char buffer[4096];
    std::size_t taken = 0;
    while (taken < kReadPerRound) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0) return false;
        taken += static_cast<std::size_t>(got);
        if (!take(buffer, static_cast<std::size_t>(got))) return true;
    }
    return true;
}

std::string errnoText(const char *what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds, const ChildIo &io) {
    ChildOutcome outcome;
    const std::string exe = selfPath();
    std::vector<std::string> words = {exe, "check-child", std::to_string(kChannelFd)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Pipe channel, input, output, error;
    if (!channel.make() || !input.make() || !output.make() || !error.make()) {
        outcome.why = errnoText("cannot make a pipe", errno);
        return outcome;
    }
    // The child gets the four pipe ends and nothing else of this process
    // (every descriptor here is close-on-exec); it leads a process group
    // of its own, and its signal mask is empty.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error.ends[1], 2);
    posix_spawn_file_actions_adddup2(&actions, channel.ends[1], kChannelFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        outcome.why = errnoText("cannot start transhost", spawned);
        return outcome;
    }
    close(channel.release(1));
    close(input.release(0));
    close(output.release(1));
    close(error.release(1));
    for (const int fd : {channel.ends[0], output.ends[0], error.ends[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The input is a few bytes, far less than a pipe holds.
    const int inputFd = input.release(1);
    if (write(inputFd, io.input.data(), io.input.size()) < 0) {
        // The child is gone already; its end is what the loop reports.
    }
    close(inputFd);

    ChildPipes pipes(channel.ends[0], output.ends[0], error.ends[0], io, timeoutSeconds);
    bool exited = false, timedOut = false;
    for (;;) {
        // Its end is seen without reaping it, so that its process group
        // (which outlives it in what it started) can still be signalled.
        siginfo_t info{};
        exited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        pollfd watch[3];
        nfds_t watched = 0;
        for (int k = 0; k < 3; ++k)
            if (pipes.open(k)) watch[watched++] = {pipes.pipe(k), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pipes.deadline() - Clock::now()).count();
        if (watched > 0 && !exited) poll(watch, watched, static_cast<int>(left < kPollMilliseconds ? (left > 0 ? left : 0) : kPollMilliseconds));
        else if (!exited) usleep(kPollMilliseconds * 1000);
        pipes.readRound();
        if (pipes.stopped() || exited) break;
        if (Clock::now() >= pipes.deadline()) {
            timedOut = true;
            break;
        }
    }
    const bool stopped = pipes.stopped();
    if (!exited) kill(-pid, SIGKILL);
    // A killed process ends at once unless the kernel holds it (a hung
    // device): then it is left, a zombie, rather than waited for.
    int status = 0;
    pid_t reaped = 0;
    const Clock::time_point reapBy = deadlineAfter(kReapSeconds);
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < reapBy) usleep(kPollMilliseconds * 1000);
    if (reaped != pid) {
        kill(-pid, SIGKILL);
        outcome.end = ChildOutcome::End::TimedOut;
        return outcome;
    }
    // The group lives on while a process the child started is in it.
    outcome.leftProcesses = exited && !stopped && kill(-pid, 0) == 0;
    kill(-pid, SIGKILL);
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (stopped) {
        outcome.end = ChildOutcome::End::Stopped;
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

}  // namespace checker
