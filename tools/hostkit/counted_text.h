// A count and its noun in agreement, for every message of the tools:
// "1 frame", "0 frames", "2 frames".  The nouns the tools count are
// regular, so the plural is the singular and an s unless one is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostkit {

inline std::string countedText(int64_t count, std::string_view singular, std::string_view plural = {}) {
    std::string text = std::to_string(count) + " ";
    if (count == 1) return text.append(singular);
    return plural.empty() ? text.append(singular).append("s") : text.append(plural);
}

}  // namespace hostkit
