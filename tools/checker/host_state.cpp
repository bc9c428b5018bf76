#include "checker/host_state.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

#include <xmmintrin.h>

#include "checker/fault_trap.h"

#ifndef _WIN32
#include <signal.h>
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

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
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
    if ((was ^ now) & 0x1F80) addPart(parts, "exception masks " + hex((now >> 7) & 0x3F, 2) + " (were " + hex((was >> 7) & 0x3F, 2) + ")");
    return "left MXCSR with " + parts + " (" + hex(now, 4) + ", was " + hex(was, 4) + ")";
}

#if defined(__i386__)
std::string x87Change(uint16_t was, uint16_t now) {
    static const char *const kPrecision[] = {"24", "(reserved)", "53", "64"};
    std::string parts;
    if (((was ^ now) >> 8) & 3) addPart(parts, std::string("precision ") + kPrecision[(now >> 8) & 3] + " bits");
    if (((was ^ now) >> 10) & 3) addPart(parts, std::string("rounding ") + roundingName(now >> 10));
    if ((was ^ now) & 0x3F) addPart(parts, "exception masks " + hex(now & 0x3F, 2) + " (were " + hex(was & 0x3F, 2) + ")");
    if (parts.empty()) addPart(parts, "other bits");
    return "left the x87 control word with " + parts + " (" + hex(now, 4) + ", was " + hex(was, 4) + ")";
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

thread_local FloatControl before;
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

void reclaimTrap() {
    for (const std::string &what : reclaimFaultTrap())
        note(&HostStateNews::warns, "installs its own handler for " + what +
                                        " (the checker still sees faults on its guard pages first, except in a "
                                        "call during which the module puts its handler in front again; writes "
                                        "outside a buffer show in any case)");
}

}  // namespace

void hostCallStarted() {
#ifndef _WIN32
    std::call_once(dispositionsRead, [] { readDispositions(hostDispositions); });
#endif
    reclaimTrap();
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
    reclaimTrap();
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
