/*
 * Turns numbers into text through std::to_chars in local buffers; fixed notation falls back to the
 * shortest form when it does not fit.
 */
#include "checker/number_text.h"

#include <charconv>
#include <cmath>

namespace checker {

std::string fixedText(double value, int digits) {
    // The largest double has 309 digits before the point, which leaves room for dozens after it.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(text, end) : shortestText(value);
}

std::string shortestText(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc() ? end : text);
}

namespace {

// Pads with zeros but never cuts: 18 in base 8 with three digits gives "022".
std::string digitsText(uint64_t value, int base, int digits) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, base);
    const std::string written(text, end);
    return (static_cast<int>(written.size()) < digits ? std::string(digits - written.size(), '0') : std::string()) + written;
}

}  // namespace

std::string hexText(uint64_t value, int digits) { return "0x" + digitsText(value, 16, digits); }

std::string octalText(uint64_t value, int digits) { return digitsText(value, 8, digits); }

}  // namespace checker
