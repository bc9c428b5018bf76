#include "trace/wide_format.h"

#include <cwchar>

#include "platform/utf16.h"

namespace fadetype {

int formatWide(char16_t (&out)[kTraceWideUnits], const char16_t *format, va_list args) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        // wchar_t is a UTF-16 unit: format in place.
        const int length = std::vswprintf(reinterpret_cast<wchar_t *>(out), kTraceWideUnits,
                                          reinterpret_cast<const wchar_t *>(format), args);
        return length < kTraceWideUnits ? length : -1;
    } else {
        // wchar_t holds a whole code point: widen the format, format, and
        // write the result back as UTF-16.  The format has to fit the same
        // number of units as the text.
        wchar_t wideFormat[kTraceWideUnits];
        int used = 0;
        while (*format) {
            if (used == kTraceWideUnits - 1) return -1;
            wideFormat[used++] = static_cast<wchar_t>(readCodePoint(format));
        }
        wideFormat[used] = 0;
        wchar_t formatted[kTraceWideUnits];
        const int count = std::vswprintf(formatted, kTraceWideUnits, wideFormat, args);
        if (count < 0) return -1;
        int units = 0;
        for (int k = 0; k < count; ++k) {
            const char32_t c = static_cast<char32_t>(formatted[k]);
            if (units + unitsOf(c) > kTraceWideUnits - 1) return -1;
            writeCodePoint(c, out + units);
            units += unitsOf(c);
        }
        out[units] = 0;
        return units;
    }
}

}  // namespace fadetype
