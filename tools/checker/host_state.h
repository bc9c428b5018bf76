// What a module must leave as it found it, compared around every call of
// the module (ChildChannel::callStarted/callEnded, on the calling thread):
// the SSE control register's control bits (MXCSR; its sticky exception
// flags are the module's to raise), the x87 control word on 32-bit x86,
// and the signal dispositions (POSIX).  A change is put back at once, so
// that every call is held against the host's own state; the fault trap is
// reclaimed from a module that replaced it.
#pragma once

#include <string>
#include <vector>

#include "checker/child_channel.h"

namespace transhost {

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

}  // namespace transhost
