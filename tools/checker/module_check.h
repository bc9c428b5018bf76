// `transhost check`: every check of a module, each part in a check child
// (see check_child.h), gathered into one report.
#pragma once

#include <string>

#include "checker/check_report.h"

namespace checker {

struct CheckSettings {
    std::string module;
    double caseSeconds = 10;  // a child that sends nothing for this long is killed
    unsigned jobs = 0;        // transitions checked at once; 0: from the cores
};

CheckReport checkModule(const CheckSettings &settings);

}  // namespace checker
