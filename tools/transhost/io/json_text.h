// Text as a JSON string literal: quotes, backslashes and control
// characters escaped, everything else (UTF-8 included) as it is.
#pragma once

#include <cstdio>
#include <string>

namespace transhost {

inline std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

}  // namespace transhost
