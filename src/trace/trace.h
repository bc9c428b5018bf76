// The module's trace channel over the running system (see trace_channel.h).
#pragma once

#include "trace/trace_channel.h"

namespace fadetype {

// Formats `format` (UTF-16, printf-style conversions) with the arguments
// and hands the line to the sink, when there is one.  Never reports.
void TraceOut(const char16_t *format, ...);

// The sink's entry, or null.
TraceSinkProc GetTraceProc();

// `text` converted to the ANSI code page in `buffer`, or the fixed empty
// text for a null `text`.
const char *ToNarrow(char (&buffer)[kTraceNarrowBytes], const char16_t *text);

}  // namespace fadetype
