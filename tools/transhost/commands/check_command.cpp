#include <chrono>
#include <cstdio>
#include <filesystem>

#include "checker/module_check.h"
#include "commands/commands.h"
#include "hostkit/module_loader.h"
#include "hostkit/system_text.h"

namespace transhost {

int runCheck(const CheckOptions &options) {
    const auto start = std::chrono::steady_clock::now();
    checker::CheckSettings settings;
    // Made absolute here, in the checking process, which the module never
    // runs in: each check child loads this one file wherever the module
    // moves its working directory, and a bare file name is not looked up
    // in the library search path.
    const std::string module = options.module.empty() ? hostkit::defaultModulePath() : options.module;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(hostkit::pathFromUtf8(module), error);
    settings.module = error ? module : hostkit::utf8FromPath(absolute.lexically_normal());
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
