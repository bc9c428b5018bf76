#include "checker/host_state.h"

#include <atomic>
#include <clocale>
#include <cstdint>
#include <mutex>
#include <set>

#include <xmmintrin.h>

#include "checker/fault_trap.h"
#include "checker/number_text.h"
#include "hostkit/system_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace checker {
namespace {

// MXCSR bits 6 to 15: DAZ, the six exception masks, rounding, FTZ.
constexpr uint32_t kMxcsrControl = 0xFFC0;

struct FloatControl {
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
};

FloatControl readFloatControl() {
    FloatControl c;
    c.mxcsr = _mm_getcsr();
#if defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(c.x87));
#endif
    return c;
}

void writeFloatControl(const FloatControl &c) {
    _mm_setcsr(c.mxcsr);
#if defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(c.x87));
#endif
}

const char *roundingName(unsigned mode) {
    static const char *const kNames[] = {"to nearest", "down", "up", "toward zero"};
    return kNames[mode & 3];
}

void addPart(std::string &parts, const std::string &part) { parts += (parts.empty() ? "" : ", ") + part; }

std::string mxcsrChange(uint32_t was, uint32_t now) {
    std::string parts;
    if (((was ^ now) >> 13) & 3) addPart(parts, std::string("rounding ") + roundingName(now >> 13));
    if ((was ^ now) & 0x8000) addPart(parts, now & 0x8000 ? "FTZ set" : "FTZ cleared");
    if ((was ^ now) & 0x40) addPart(parts, now & 0x40 ? "DAZ set" : "DAZ cleared");
    if ((was ^ now) & 0x1F80) addPart(parts, "exception masks " + hexText((now >> 7) & 0x3F, 2) + " (were " + hexText((was >> 7) & 0x3F, 2) + ")");
    return "left MXCSR with " + parts + " (" + hexText(now, 4) + ", was " + hexText(was, 4) + ")";
}

#if defined(__i386__)
std::string x87Change(uint16_t was, uint16_t now) {
    static const char *const kPrecision[] = {"24", "(reserved)", "53", "64"};
    std::string parts;
    if (((was ^ now) >> 8) & 3) addPart(parts, std::string("precision ") + kPrecision[(now >> 8) & 3] + " bits");
    if (((was ^ now) >> 10) & 3) addPart(parts, std::string("rounding ") + roundingName(now >> 10));
    if ((was ^ now) & 0x3F) addPart(parts, "exception masks " + hexText(now & 0x3F, 2) + " (were " + hexText(was & 0x3F, 2) + ")");
    if (parts.empty()) addPart(parts, "other bits");
    return "left the x87 control word with " + parts + " (" + hexText(now, 4) + ", was " + hexText(was, 4) + ")";
}
#endif

#ifndef _WIN32
// The signals a module may not redirect; SIGSEGV and SIGBUS are the fault
// trap's and reclaimed apart; SIGKILL and SIGSTOP cannot change.
constexpr struct {
    int number;
    const char *name;
} kSignals[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},
    {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"},       {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},     {SIGCHLD, "SIGCHLD"}, {SIGCONT, "SIGCONT"}, {SIGTSTP, "SIGTSTP"},
    {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGSYS, "SIGSYS"},
};
constexpr std::size_t kSignalCount = std::size(kSignals);

struct Dispositions {
    struct sigaction actions[kSignalCount];
};

void readDispositions(Dispositions &d) {
    for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i].number, nullptr, &d.actions[i]);
}

const void *handlerOf(const struct sigaction &a) {
    return (a.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void *>(a.sa_sigaction)
                                     : reinterpret_cast<const void *>(a.sa_handler);
}

std::string dispositionName(const struct sigaction &a) {
    if (!(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL) return "the default";
    if (!(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN) return "ignored";
    return "a handler";
}
#endif

// What a host keeps per process and a call may change for everyone: the
// C library's locale (the decimal point of every number printed), the
// working directory (every relative path), the umask (POSIX) and the error
// mode (Windows).  Compared with the host's own, read before the first
// call, and put back after a change.
struct ProcessState {
    std::string locale, directory;
#ifdef _WIN32
    UINT errorMode = 0;
#else
    mode_t umask = 0;
#endif
};

std::string currentDirectory() {
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    path.resize(n < path.size() ? n : 0);
    return hostkit::utf8FromWide(path);
#else
    std::string path(4096, '\0');
    if (!getcwd(path.data(), path.size())) return "(unknown)";
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
#endif
}

#ifndef _WIN32
// Reading the umask means setting it: it is read only between calls (see
// betweenCalls), one thread at a time.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
#endif

ProcessState readProcessState() {
    ProcessState state;
    const char *locale = std::setlocale(LC_ALL, nullptr);
    state.locale = locale ? locale : "(none)";
    state.directory = currentDirectory();
#ifdef _WIN32
    state.errorMode = GetErrorMode();
#else
    state.umask = currentUmask();
#endif
    return state;
}

ProcessState hostProcessState;
std::once_flag processStateRead;

// What the calling thread keeps: its signal mask (POSIX), its locale
// (uselocale on POSIX, the thread locale on Windows).
struct ThreadState {
#ifdef _WIN32
    LCID locale = 0;
#else
    sigset_t signalMask;
    locale_t locale = nullptr;
#endif
};

ThreadState readThreadState() {
    ThreadState state;
#ifdef _WIN32
    state.locale = GetThreadLocale();
#else
    pthread_sigmask(SIG_SETMASK, nullptr, &state.signalMask);
    state.locale = uselocale(nullptr);
#endif
    return state;
}

thread_local FloatControl before;
thread_local ThreadState threadBefore;
#ifndef _WIN32
// The dispositions as the host set them, read before the first call: every
// call is held against them and they are put back after a change, so they
// are also what every later call starts with.
Dispositions hostDispositions;
std::once_flag dispositionsRead;
#endif

std::mutex newsMutex;
HostStateNews news;
std::set<std::string> seen;
std::atomic<long> calls{0};
std::atomic<bool> changed{false};

void note(std::vector<std::string> HostStateNews::*list, const std::string &text) {
    std::lock_guard<std::mutex> lock(newsMutex);
    changed = true;
    if (seen.insert(text).second) (news.*list).push_back(text);
}

// The calls of the module running now, counted under `betweenCalls`.
// The trap is reclaimed and the process state compared only when no call
// runs, holding the mutex so that none starts meanwhile: a handler or a
// locale that one call sets and puts back before it returns is that
// call's own affair (and taking it from it in the middle would break it),
// one left behind is seen when the last call running ends, and the C
// library's process state is never read while a call may be setting it.
std::mutex betweenCalls;
int callsInFlight = 0;

void reclaimTrap() {
    for (const std::string &what : reclaimFaultTrap())
        note(&HostStateNews::warns, "installs its own handler for " + what +
                                        " (the checker still sees faults on its guard pages first, except in a "
                                        "call during which the module puts its handler in front again; writes "
                                        "outside a buffer show in any case)");
}

}  // namespace

// Compares the process and thread state with what it was, notes each
// change and puts it back.
void checkProcessState();
void checkThreadState();

void hostCallStarted() {
    ensureAlternateStack();
    std::call_once(processStateRead, [] { hostProcessState = readProcessState(); });
    threadBefore = readThreadState();
#ifndef _WIN32
    std::call_once(dispositionsRead, [] { readDispositions(hostDispositions); });
#endif
    {
        const std::lock_guard<std::mutex> lock(betweenCalls);
        if (callsInFlight++ == 0) reclaimTrap();
    }
    before = readFloatControl();
}

void hostCallEnded() {
    const FloatControl after = readFloatControl();
    ++calls;
    if ((after.mxcsr ^ before.mxcsr) & kMxcsrControl)
        note(&HostStateNews::fails, mxcsrChange(before.mxcsr & kMxcsrControl, after.mxcsr & kMxcsrControl));
#if defined(__i386__)
    if (after.x87 != before.x87) note(&HostStateNews::fails, x87Change(before.x87, after.x87));
#endif
    writeFloatControl({(after.mxcsr & ~kMxcsrControl) | (before.mxcsr & kMxcsrControl), before.x87});
#ifndef _WIN32
    Dispositions now;
    readDispositions(now);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        const struct sigaction &was = hostDispositions.actions[i], &is = now.actions[i];
        if (handlerOf(was) == handlerOf(is) && (was.sa_flags & SA_SIGINFO) == (is.sa_flags & SA_SIGINFO)) continue;
        note(&HostStateNews::fails, std::string("changed the disposition of ") + kSignals[i].name + " from " +
                                        dispositionName(was) + " to " + dispositionName(is));
        sigaction(kSignals[i].number, &was, nullptr);
    }
#endif
    checkThreadState();
    const std::lock_guard<std::mutex> lock(betweenCalls);
    if (--callsInFlight == 0) {
        checkProcessState();
        reclaimTrap();
    }
}

void checkProcessState() {
    const ProcessState now = readProcessState();
    const ProcessState &host = hostProcessState;
    if (now.locale != host.locale) {
        note(&HostStateNews::warns, "changed the locale from \"" + host.locale + "\" to \"" + now.locale +
                                        "\" (numbers the host prints or parses then take its format)");
        std::setlocale(LC_ALL, host.locale.c_str());
    }
    if (now.directory != host.directory) {
        note(&HostStateNews::warns, "changed the working directory from \"" + host.directory + "\" to \"" +
                                        now.directory + "\" (the host's relative paths then name other files)");
#ifdef _WIN32
        SetCurrentDirectoryW(hostkit::wideFromUtf8(host.directory).c_str());
#else
        if (chdir(host.directory.c_str()) != 0) {
            // Gone or barred: the change stays reported.
        }
#endif
    }
#ifdef _WIN32
    if (now.errorMode != host.errorMode) {
        note(&HostStateNews::warns, "changed the process's error mode from " + hexText(host.errorMode, 4) + " to " +
                                        hexText(now.errorMode, 4));
        SetErrorMode(host.errorMode);
    }
#else
    if (now.umask != host.umask) {
        note(&HostStateNews::warns,
             "changed the umask from " + octalText(host.umask, 3) + " to " + octalText(now.umask, 3) + " (the files the host creates then get other permissions)");
        ::umask(host.umask);
    }
#endif
}

void checkThreadState() {
    const ThreadState now = readThreadState();
#ifdef _WIN32
    if (now.locale != threadBefore.locale) {
        note(&HostStateNews::warns, "changed the calling thread's locale from " + hexText(threadBefore.locale, 4) +
                                        " to " + hexText(now.locale, 4));
        SetThreadLocale(threadBefore.locale);
    }
#else
    std::string blocked, unblocked;
    for (int signal = 1; signal < NSIG; ++signal) {
        const bool was = sigismember(&threadBefore.signalMask, signal) == 1, is = sigismember(&now.signalMask, signal) == 1;
        if (was == is) continue;
        const char *abbreviation = sigabbrev_np(signal);
        std::string &list = is ? blocked : unblocked;
        list += (list.empty() ? "" : ", ") +
                (abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal));
    }
    if (!blocked.empty() || !unblocked.empty()) {
        note(&HostStateNews::warns, "changed the calling thread's signal mask (" +
                                        (blocked.empty() ? "" : "blocked " + blocked) +
                                        (blocked.empty() || unblocked.empty() ? "" : "; ") +
                                        (unblocked.empty() ? "" : "unblocked " + unblocked) + ")");
        pthread_sigmask(SIG_SETMASK, &threadBefore.signalMask, nullptr);
    }
    if (now.locale != threadBefore.locale) {
        note(&HostStateNews::warns, "changed the calling thread's locale (uselocale) and left it so");
        uselocale(threadBefore.locale);
    }
#endif
}

HostStateNews takeHostStateNews() {
    std::lock_guard<std::mutex> lock(newsMutex);
    HostStateNews out = std::move(news);
    news = {};
    return out;
}

long watchedCalls() { return calls.load(); }
bool hostStateChanged() { return changed.load(); }

void reportHostState(ChildChannel &channel, const std::string &name) {
    const HostStateNews n = takeHostStateNews();
    for (const std::string &text : n.fails) channel.result(CheckStatus::Fail, CheckSection::HostState, name + ": " + text);
    for (const std::string &text : n.warns) channel.result(CheckStatus::Warn, CheckSection::HostState, name + ": " + text);
}

}  // namespace checker
