// Files that must not outlive an interrupted run: while a path is listed
// here, SIGINT, SIGTERM and SIGHUP (on Windows: SIGINT, SIGTERM, SIGBREAK)
// remove it and then end the process the way the signal would have, so the
// shell still sees 128 + N.  A signal that was ignored when the first path
// was listed (nohup) stays ignored.
#pragma once

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace transhost {

// Lists `path` for removal; returns its slot, or -1 when every slot is in use.
int listForRemovalOnSignal(const std::string &path);
// Takes the path of `slot` off the list (a no-op for -1).
void unlistForRemovalOnSignal(int slot);

// Removes every listed file at once; safe to call from a signal handler.
void removeListedFilesNow();

// Holds off the listed signals while a file is created and listed, so that
// no file is ever created unlisted.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;
#endif
};

}  // namespace transhost
