// The module's trace channel over the running system (see trace_channel.h).
#pragma once

namespace fadetype {

// Formats `format` (UTF-16, printf-style conversions) with the arguments
// and hands the line to the sink, when there is one.  Never reports.
void TraceOut(const char16_t *format, ...);

}  // namespace fadetype
