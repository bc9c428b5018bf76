// The line protocol from a check child (a transhost process that runs one
// part of the checks on the module) back to the checking process.  Each
// message is one line, fields separated by tabs:
//   C <case> <section> <label>   a step starts (case -1 for a step that is no render case)
//   R <status> <section> <text>  a finished check line
//   P <text>                     a finding about the current render case
//   T <index> <name>             a transition the render checks may use
//   F <text>                     what a fault was, just before the child ends
//   D                            everything asked for was done
// The channel is a pipe of its own, so nothing the module prints on the
// standard streams can pass for a message.
#pragma once

#include <cstdint>
#include <string>

#include "checker/check_report.h"

namespace transhost {

class ChildChannel {
public:
    // `native`: the file descriptor (POSIX) or handle value (Windows) of the
    // pipe's write end, as the checking process passed it.
    explicit ChildChannel(std::intptr_t native) : native_(native) {}

    void step(int caseIndex, CheckSection section, const std::string &label);
    void result(CheckStatus status, CheckSection section, const std::string &text);
    void finding(const std::string &text);
    void transition(int32_t index, const std::string &name);
    void done();

    // Around every call of the module, on the calling thread: the host
    // state the call must leave as it found it (checker/host_state.h), and
    // a fault on a guard page that a handler of the module caught, sent as
    // a finding of the current case.
    void callStarted();
    void callEnded();

    // Writes raw bytes; safe inside a signal handler.
    static void writeRaw(std::intptr_t native, const char *bytes, std::size_t size);

private:
    void send(std::string line);

    std::intptr_t native_;
};

}  // namespace transhost
