// Inside a check child: turns a crash into one fault message on the channel,
// just before the process ends, that says where the fault lies against the
// buffers being watched ("wrote 1 byte past the end of the destination's Y
// plane", "wrote into the from-frame's U plane, which is read-only") or
// which signal or exception it was.
//
// The trap also sees the faults a module catches itself.  POSIX: before and
// after every call of the module the trap is put back as the handler of
// SIGSEGV and SIGBUS when the module replaced it, and the module's handler
// is kept to be chained to: a fault on a watched buffer is then described
// (a caught fault the call's end reports) before the module's handler
// runs.  Windows: the trap's vectored handler is moved to
// the front of the list before every call, so that it sees every
// first-chance access violation first.  What this cannot see: a fault in a
// call during which the module put its own handler in front of the trap
// (the safety checks' canaries around the buffers still show such a write).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "guard/fenced_picture.h"

namespace checker {

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (POSIX) or every
// unhandled exception (Windows) from now on; the messages go to the
// channel made before.
void installFaultTrap();

// Gives the calling thread an alternate signal stack (POSIX; once per
// thread, freed with it), so that a stack overflow on it is reported as
// one.  Every thread that calls the module runs this first.
void ensureAlternateStack();

// `label` is kept by address and must outlive the watch.
void watchBuffer(const guard::GuardedBlock &block, const char *label);
void clearWatchedBuffers();

// Makes the trap the first to see a fault again; returns what of it the
// module had replaced since the last call ("SIGSEGV", "SIGBUS", "the
// unhandled-exception filter").
std::vector<std::string> reclaimFaultTrap();
// The description of the first fault on a watched buffer that a handler of
// the module caught since the last call (empty when there was none).
std::string takeCaughtFault();
// How many faults on watched buffers went on to a handler of the module.
unsigned caughtFaults();

// A tripwire: the page at `offset` of `block` made inaccessible; the first
// access to it, on any thread, runs `onTrip` on that thread (which may wait
// for other threads) and then lets the access go on.  One at a time.
void setTripwire(const guard::GuardedBlock &block, std::size_t offset, void (*onTrip)(void *), void *context);
// Removes the tripwire; whether it was tripped.
bool clearTripwire();

// The exit code of a child whose fault was trapped.
inline constexpr int kTrappedFaultExit = 70;

}  // namespace checker
