// printf-style formatting of UTF-16 format texts with the standard library's
// wide formatted output.
#pragma once

#include <cstdarg>

namespace fadetype {

inline constexpr int kTraceWideUnits = 512;

// Formats `args` by `format` into `out` and returns the length in units,
// terminator not counted.  A text that needs more than kTraceWideUnits - 1
// units, or that the formatting rejects, gives -1; nothing is ever written
// past `out`.  The conversions are those of the platform's vswprintf.
int formatWide(char16_t (&out)[kTraceWideUnits], const char16_t *format, va_list args);

}  // namespace fadetype
