// Numbers in the checker's report and messages, in one format whatever
// locale the process (or a module in it) has set: std::to_chars never
// reads the locale, so a decimal point stays a point.
#pragma once

#include <cstdint>
#include <string>

namespace checker {

// `value` with `digits` digits after the point ("0.170").
std::string fixedText(double value, int digits);
// The shortest text that reads back as `value` ("12.5", "1e+300", "nan").
std::string shortestText(double value);
// "0x" and at least `digits` hexadecimal digits ("0x1f80").
std::string hexText(uint64_t value, int digits);
// At least `digits` octal digits ("022").
std::string octalText(uint64_t value, int digits);

}  // namespace checker
