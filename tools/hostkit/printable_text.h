// Text that came from a module (names, what it printed) or from a command
// line, made safe to show on a terminal: control characters (C0, DEL, C1),
// the characters that reorder a line (bidirectional overrides and
// isolates) and bytes that are not UTF-8 are written as escapes (\x1b,
// \u202e); everything else, UTF-8 included, stays as it is.
#pragma once

#include <string>

namespace hostkit {

std::string printableText(const std::string &text);

}  // namespace hostkit
