// The protocol from a check child (a transhost process that runs one part
// of the checks on the module) back to the checking process.  Each message
// is one line holding one JSON object with the run's nonce and its kind:
//   step        {"case", "section", "label"}  a step starts (case -1 for a step that is no render case)
//   result      {"status", "section", "text"} a finished check line
//   finding     {"text"}                      a finding about the current render case
//   transition  {"index", "name"}             a transition the render checks may use
//   call        {"phase": "start"|"end"}      a call of the module starts or ended
//   fault       {"text"}                      what a fault was, just before the child ends
//   done        {}                            everything asked for was done
// The channel is a pipe of its own, not inherited by processes the module
// starts, and the nonce (handed to the child on its standard input) is
// unknown to code that writes into the channel's descriptor by accident or
// by guessing; a line without it is no message (see module_check.cpp).
//
// The checking process times the silence between messages, not a whole
// step: code that calls the module many times in one step (the speed
// measurement; the determinism checks once their calls take long) sends
// callStarted() before each call, and callEnded() after one where no other
// message follows, so that only one call that takes longer than the time
// limit is a hang.  Every message may come from any thread.  The checking
// process looks at the channel every kPollMilliseconds, so the limit holds
// to that resolution; a call message within that time of the channel's
// last message would restart it no later, and is not sent (a write into a
// pipe costs a round trip to the server under Wine, more than many calls).
//
// The render checks send both around every call of the module, on the
// calling thread: they also hold the host state the call must leave as it
// found it (checker/host_state.h), and callEnded() sends a fault on a
// guard page that a handler of the module caught as a finding of the
// current case.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "checker/check_report.h"

namespace checker {

// How often the checking process looks for a child's messages and end.
constexpr int kPollMilliseconds = 10;

class ChildChannel {
public:
    // `native`: the file descriptor (POSIX) or handle value (Windows) of the
    // pipe's write end, as the checking process passed it; `nonce` as it
    // came on standard input.
    ChildChannel(std::intptr_t native, const std::string &nonce);

    void step(int caseIndex, CheckSection section, const std::string &label);
    void result(CheckStatus status, CheckSection section, const std::string &text);
    void finding(const std::string &text);
    void transition(int32_t index, const std::string &name);
    void callStarted();
    void callEnded();
    void done();

    // A fault message with `text` (ASCII), built and written without
    // allocating or locking: safe inside a signal handler, once a channel
    // exists.
    static void sendFault(const char *text, std::size_t size);

private:
    void send(const char *kind, nlohmann::json fields);
    // A call message, unless a message went less than kPollMilliseconds ago.
    void sendCall(const char *phase);

    std::intptr_t native_;
    std::string nonce_;
    std::mutex sending_;  // messages from several threads stay whole lines
    std::atomic<int64_t> lastSent_{0};  // steady clock, nanoseconds
};

// One message as the checking process reads it.
struct ChildMessage {
    enum class Kind { Step, Result, Finding, Transition, CallStarted, CallEnded, Fault, Done } kind = Kind::Done;
    int caseIndex = -1;                        // step
    int32_t index = -1;                        // transition
    CheckSection section = CheckSection::Exports;  // step, result
    CheckStatus status = CheckStatus::Fail;    // result
    std::string text;                          // step (the label), result, finding, transition (the name), fault
};

// False for a line that is no message of this run: not one JSON object,
// another nonce, an unknown kind, or a field missing or of the wrong type.
bool parseChildMessage(const std::string &line, const std::string &nonce, ChildMessage &message);

// A nonce for one check run: 128 random bits as hexadecimal digits.
std::string makeNonce();

}  // namespace checker
