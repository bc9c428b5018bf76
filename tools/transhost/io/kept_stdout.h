// The stream that "-" names as an output, kept apart from what a loaded
// module prints.
//
// A module that prints to stdout during a render (a debugging printf, or a
// write to descriptor 1 or to the standard output handle) would put its
// text inside the output stream of `-o -`.  divertStdoutToStderr() moves
// the process's stdout to a descriptor of transhost's own, which no child
// process inherits, and points descriptor 1 (on Windows the C runtime's
// descriptor 1 and the standard output handle) at stderr; so whatever the
// module writes to stdout lands on stderr, line by line, and the stream
// keeps only what transhost writes.  It is called once, before the module
// is loaded (a module's own C runtime takes the standard handle as it finds
// it when loaded).  Should stderr be closed, descriptor 1 goes to the null
// device instead.
#pragma once

#include <cstdio>
#include <string>

namespace transhost {

// The last step of the diversion: the standard output handle pointed at
// what descriptor 1 now is (Windows; elsewhere nothing to do).  False when
// the system refuses.
bool followDescriptor1();

// "" when stdout is kept apart, or when the process has no stdout to keep.
// Otherwise why not, with descriptor 1 (and the standard output handle) put
// back where they were: the caller must then stop before writing, since
// the stream could not be kept clean.  `lastStep` is followDescriptor1 but
// for a test of that failure.
std::string divertStdoutToStderr(bool (*lastStep)() = followDescriptor1);

// Where the output "-" is written: the stdout the process was started with,
// wherever divertStdoutToStderr() has moved it; else plain stdout.
std::FILE *keptStdout();

}  // namespace transhost
