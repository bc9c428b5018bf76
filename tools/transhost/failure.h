// The one error type of the tool's commands: a complete one-line message
// that names the file and what is wrong.  main prints it and exits with 1.
#pragma once

#include <stdexcept>
#include <string>

namespace transhost {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "name: what"
[[noreturn]] inline void fail(const std::string &name, const std::string &what) { throw Failure(name + ": " + what); }

}  // namespace transhost
