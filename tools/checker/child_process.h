// Runs one check child: this same executable with the hidden subcommand
// `check-child CHANNEL ARGS...`, its messages read line by line from a pipe
// of its own, its standard output and error from pipes of their own.
//
// Nothing the child or the processes it starts do can hold the caller
// longer than the time limit: the limit runs from the start (plus a
// start-up allowance) and again from each complete line; a child silent
// that long is killed, whether its pipe is open or not.  The child runs in a
// process group (POSIX) or job object (Windows) of its own, and whatever is
// left of it when it ends or is killed is ended with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace checker {

struct ChildOutcome {
    // Stopped: the caller refused a line and the child was killed.
    enum class End { Exited, Crashed, TimedOut, Stopped, NotStarted } end = End::NotStarted;
    int exitCode = 0;            // for Exited
    std::string why;             // for Crashed and NotStarted: the signal, the exception or the error
    bool leftProcesses = false;  // processes it started outlived it (and were ended)
};

struct ChildIo {
    std::string input;  // written to the child's standard input, which is then closed
    // Each complete line of the channel; false stops (kills) the child.
    std::function<bool(const std::string &line)> onLine;
    // What arrives on the child's standard output (stream 1) or error (2).
    std::function<void(int stream, const char *bytes, std::size_t size)> onOutput;
};

ChildOutcome spawnCheckChild(const std::vector<std::string> &arguments, double timeoutSeconds, const ChildIo &io);

}  // namespace checker
