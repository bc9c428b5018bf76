// The call into the trace sink's entry.
#pragma once

#include <cstdint>

namespace fadetype {

// The sink's entry: five machine words.  Its result is never read.
using TraceSinkProc = intptr_t (*)(intptr_t, intptr_t, const char *, intptr_t, intptr_t);

// Calls entry(1, 0, text, 0, 0).  On 32-bit Windows the entry may clean its
// arguments off the stack itself (stdcall) or leave that to the caller
// (cdecl); the stack pointer is restored from a saved copy, so either works.
void callTraceSink(TraceSinkProc entry, const char *text);

}  // namespace fadetype
