// Runs one check child: this same executable with the hidden subcommand
// `check-child CHANNEL ARGS...`, its messages read line by line from a pipe
// of its own.  A child that sends nothing for `timeoutSeconds` is killed, so
// a module that hangs costs one time limit and never hangs the check.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace transhost {

struct ChildOutcome {
    enum class End { Exited, Crashed, TimedOut, NotStarted } end = End::NotStarted;
    int exitCode = 0;  // for Exited
    std::string why;   // for Crashed and NotStarted: the signal, the exception or the error
};

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds,
                           const std::function<void(const std::string &line)> &onLine);

}  // namespace transhost
