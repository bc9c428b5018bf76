// What a module must leave as it found it, compared around every call of
// the module (ChildChannel::callStarted/callEnded, on the calling thread):
// the SSE control register's control bits (MXCSR; its sticky exception
// flags are the module's to raise), the x87 control word on 32-bit x86,
// the signal dispositions (POSIX), and the state a host relies on without
// looking: the locale, the working directory, the umask (POSIX) or error
// mode (Windows), and the calling thread's signal mask (POSIX) and locale.
// A change is put back at once, so that every call is held against the
// host's own state; the fault trap is reclaimed from a module that
// replaced it.  The floating-point state and signal dispositions changed
// are FAILs (they change results and crash handling); the rest WARNs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "checker/child_channel.h"

namespace checker {

void hostCallStarted();
void hostCallEnded();

// What the calls since the last report changed: each text once per
// process.  `fails`: "left MXCSR ...", "changed the disposition of
// SIGPIPE ..."; `warns`: "installs its own handler for SIGSEGV ...".
struct HostStateNews {
    std::vector<std::string> fails, warns;
};
HostStateNews takeHostStateNews();
// Calls watched so far, and whether any of them changed anything.
long watchedCalls();
bool hostStateChanged();

// Sends the news as FAIL and WARN lines of the host-state section, each
// prefixed with `name`.
void reportHostState(ChildChannel &channel, const std::string &name);

// What the host-state section compares around each call, for its PASS lines.
constexpr const char *kWatchedHostState =
#if defined(__i386__) && defined(_WIN32)
    "the MXCSR control bits, the x87 control word, the unhandled-exception filter, the locale, the working "
    "directory, the error mode and the thread's locale";
#elif defined(__i386__)
    "the MXCSR control bits, the x87 control word, the signal dispositions, the locale, the working directory, the "
    "umask and the thread's signal mask and locale";
#elif defined(_WIN32)
    "the MXCSR control bits, the unhandled-exception filter, the locale, the working directory, the error mode and "
    "the thread's locale";
#else
    "the MXCSR control bits, the signal dispositions, the locale, the working directory, the umask and the thread's "
    "signal mask and locale";
#endif

// One call of the module outside the render checks (loading, a catalogue
// entry, unloading), watched as they watch theirs: what it changed is
// reported at once, prefixed with `call` ("GetTransInfo(2): left MXCSR
// ...").  Returns what `module` returned.
template <class Call>
auto watchedCall(ChildChannel &channel, const std::string &call, Call &&module) {
    channel.callStarted();
    auto result = std::forward<Call>(module)();
    channel.callEnded();
    reportHostState(channel, call);
    return result;
}

}  // namespace checker
