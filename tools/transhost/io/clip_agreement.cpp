/*
 * Compares the headers of the two clips of a transition and words each difference as a line of
 * text, which can then be printed as a warning. The from-clip is the reference throughout, because
 * the output is marked with its properties. Nothing here stops a render.
 */
#include "io/clip_agreement.h"

#include <cstdio>

#include "hostkit/system_text.h"

namespace transhost {
namespace {

std::string ratioText(Ratio r) { return std::to_string(r.num) + ":" + std::to_string(r.den); }

// Where the chroma samples sit: C420jpeg, C420 and no C tag all mean
// centred between the luma samples.
std::string chromaSiting(const std::string &chroma) {
    // The returned text serves both as the value compared and as the wording shown to the user. An
    // empty tag is spelled out as 420jpeg, so a clip without a tag and one with C420jpeg give the
    // same text.
    if (chroma == "420mpeg2") return "left (C420mpeg2)";
    if (chroma == "420paldv") return "top-left (C420paldv)";
    return "centre (C" + (chroma.empty() ? std::string("420jpeg") : chroma) + ")";
}

std::string rangeText(const Y4mHeader &header) {
    const std::string range = colourRange(header);
    return range.empty() ? "LIMITED (no XCOLORRANGE tag)" : range;
}

}  // namespace

std::vector<std::string> clipDisagreements(const Y4mHeader &from, const std::string &fromName, const Y4mHeader &to,
                                           const std::string &toName) {
    std::vector<std::string> lines;
    // The from-clip's value comes first in the arguments but last in the sentence, so keep the
    // order a = from, b = to in new calls.
    const auto differ = [&](const char *what, const std::string &a, const std::string &b) {
        lines.push_back(toName + " has " + what + " " + b + ", " + fromName + " " + a + "; the output is marked as " +
                        fromName + " is");
    };
    if (!(from.rate == to.rate)) differ("frame rate", ratioText(from.rate), ratioText(to.rate));
    // A numerator of 0 marks an unknown aspect, which is no ground for a warning.
    if (from.aspect.num && to.aspect.num && !(from.aspect == to.aspect))
        differ("pixel aspect", ratioText(from.aspect), ratioText(to.aspect));
    if (chromaSiting(from.chroma) != chromaSiting(to.chroma))
        differ("chroma siting", chromaSiting(from.chroma), chromaSiting(to.chroma));
    // Only FULL is told apart, so a clip marked LIMITED and one without a tag agree.
    const bool fromFull = colourRange(from) == "FULL", toFull = colourRange(to) == "FULL";
    if (fromFull != toFull) differ("colour range", rangeText(from), rangeText(to));
    return lines;
}

void warnAboutClipDisagreements(const Y4mHeader &from, const std::string &fromName, const Y4mHeader &to,
                                const std::string &toName) {
    for (const std::string &line : clipDisagreements(from, fromName, to, toName))
        hostkit::printText(stderr, "transhost: warning: %s\n", line.c_str());
}

}  // namespace transhost
