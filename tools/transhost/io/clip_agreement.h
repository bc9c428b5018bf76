// Two clips of one transition must agree in size (refused otherwise); the
// output header takes the rest from the from-clip alone, so where the
// to-clip differs in frame rate, pixel aspect, chroma siting or colour
// range its pictures are shown as if they were the from-clip's.  That is
// worth one warning line each, not a refusal: the render is still what
// the module makes of the two clips.
#pragma once

#include <string>
#include <vector>

#include "io/y4m.h"

namespace transhost {

// One line for each way the clips disagree, empty when they agree.  An
// unknown pixel aspect (A0:0) agrees with every other; no colour range
// tag means limited range, as ffmpeg reads it.
std::vector<std::string> clipDisagreements(const Y4mHeader &from, const std::string &fromName, const Y4mHeader &to,
                                           const std::string &toName);

// Prints each disagreement as "transhost: warning: ..." on stderr.
void warnAboutClipDisagreements(const Y4mHeader &from, const std::string &fromName, const Y4mHeader &to,
                                const std::string &toName);

}  // namespace transhost
