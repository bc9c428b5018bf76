#include "checker/number_text.h"

#include <charconv>
#include <cmath>

namespace checker {

std::string fixedText(double value, int digits) {
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return ec == std::errc() ? std::string(text, end) : shortestText(value);
}

std::string shortestText(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc() ? end : text);
}

std::string hexText(uint64_t value, int digits) {
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, 16);
    const std::string hex(text, end);
    return "0x" + (static_cast<int>(hex.size()) < digits ? std::string(digits - hex.size(), '0') : std::string()) + hex;
}

}  // namespace checker
