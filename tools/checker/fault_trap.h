// Inside a check child: turns a crash into one fault message on the channel,
// just before the process ends, that says where the fault lies against the
// buffers being watched ("wrote 1 byte past the end of the destination's Y
// plane", "wrote into the from-frame's U plane, which is read-only") or
// which signal or exception it was.
#pragma once

#include <cstdint>

#include "checker/guarded_memory.h"

namespace transhost {

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (POSIX) or every
// unhandled exception (Windows) from now on; the messages go to the
// channel made before.
void installFaultTrap();

// `label` is kept by address and must outlive the watch.
void watchBuffer(const GuardedBlock &block, const char *label);
void clearWatchedBuffers();

// The exit code of a child whose fault was trapped.
inline constexpr int kTrappedFaultExit = 70;

}  // namespace transhost
