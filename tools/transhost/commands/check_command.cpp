#include <chrono>
#include <cstdio>

#include "checker/module_check.h"
#include "commands/commands.h"
#include "hostkit/module_loader.h"
#include "hostkit/system_text.h"

namespace transhost {

int runCheck(const CheckOptions &options) {
    const auto start = std::chrono::steady_clock::now();
    checker::CheckSettings settings;
    settings.module = options.module.empty() ? hostkit::defaultModulePath() : options.module;
    settings.caseSeconds = options.caseSeconds;
    settings.jobs = options.jobs;
    const checker::CheckReport report = checker::checkModule(settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string out = options.json ? report.json(seconds) : report.text(seconds);
    hostkit::writeText(stdout, out);
    if (std::fflush(stdout) != 0) return 1;
    return report.exitCode();
}

}  // namespace transhost
