// What a process owns that a module may take from every call and never
// give back: heap and resident memory, open descriptors (POSIX) or handles
// (Windows), and threads.  Each reading is empty where this system offers
// no way to take it, so that a check can say so rather than pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checker/check_report.h"

namespace checker {

struct ProcessCounts {
    std::optional<double> heap, resident;  // bytes
    std::optional<double> descriptors, threads;
};

ProcessCounts processCounts();

// One kind of thing counted: how the report names it.
struct CountedKind {
    std::string what;   // "open descriptors"
    std::string kept;   // "a descriptor"
    std::string unit;   // " bytes", or empty
    double warnPerCall; // growth per call from which it is warned of
};

// The verdict on one kind over three readings with `callsPerRun` calls
// between each two: grown in both runs by at least the threshold per call
// is a WARN with the figure, less a PASS, and a reading missing an INFO
// saying it could not be taken.  `where` ends the figures (" at 320x240").
CheckLine countVerdict(const CountedKind &kind, const std::optional<double> (&readings)[3], int callsPerRun,
                       const std::string &name, const std::string &where);

}  // namespace checker
