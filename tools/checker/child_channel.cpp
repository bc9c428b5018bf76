#include "checker/child_channel.h"

#include "checker/fault_trap.h"
#include "checker/host_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace transhost {
namespace {

// Tabs and line ends inside a field would split the message.
std::string field(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

void ChildChannel::writeRaw(std::intptr_t native, const char *bytes, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(native), bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return;
#else
        const ssize_t written = write(static_cast<int>(native), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
#endif
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void ChildChannel::send(std::string line) {
    line += '\n';
    writeRaw(native_, line.data(), line.size());
}

void ChildChannel::step(int caseIndex, CheckSection section, const std::string &label) {
    send("C\t" + std::to_string(caseIndex) + "\t" + sectionName(section) + "\t" + field(label));
}

void ChildChannel::result(CheckStatus status, CheckSection section, const std::string &text) {
    send(std::string("R\t") + statusName(status) + "\t" + sectionName(section) + "\t" + field(text));
}

void ChildChannel::finding(const std::string &text) { send("P\t" + field(text)); }

void ChildChannel::transition(int32_t index, const std::string &name) {
    send("T\t" + std::to_string(index) + "\t" + field(name));
}

void ChildChannel::done() { send("D"); }

void ChildChannel::callStarted() { hostCallStarted(); }

void ChildChannel::callEnded() {
    hostCallEnded();
    const std::string caught = takeCaughtFault();
    if (!caught.empty()) finding(caught + " (a fault that a handler of the module caught)");
}

}  // namespace transhost
