/*
 * Both ends of the check protocol: a child's calls become JSON lines on a pipe, and
 * parseChildMessage() turns each line back into a ChildMessage. Ordinary messages go through
 * send(), which adds the nonce and kind and writes under a lock. sendFault() bypasses all that and
 * uses a prefix the constructor stored in statics, so a channel must have been constructed before
 * a fault can be reported. The time of the last send is shared between threads and decides whether
 * a call message is worth writing.
 */
#include "checker/child_channel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <type_traits>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "checker/fault_trap.h"
#include "checker/host_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace checker {
namespace {

using nlohmann::json;

// Loops because a pipe may take only part of the bytes. A failed write drops the rest silently,
// and callers are not told.
void writeAll(std::intptr_t native, const char *bytes, std::size_t size) {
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

// What the fault message needs, set up before any fault can be trapped.
std::intptr_t faultNative = -1;
// With a nonce of 32 hexadecimal digits the prefix takes 67 bytes, well within the array.
std::array<char, 128> faultPrefix{};  // {"kind":"fault","nonce":"...","text":"
std::size_t faultPrefixSize = 0;

// The steady clock does not jump when the system time is set, so differences from lastSent_ stay
// meaningful.
int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// In the order of ChildMessage::Kind, since parsing casts the position to the enum. "call" fills
// two places to keep the later kinds aligned.
constexpr const char *kKinds[] = {"step", "result", "finding", "transition", "call", "call", "fault", "done"};

}  // namespace

ChildChannel::ChildChannel(std::intptr_t native, const std::string &nonce) : native_(native), nonce_(nonce) {
    // The members in the order json::dump writes them: by name.
    const std::string prefix = R"({"kind":"fault","nonce":)" + json(nonce).dump() + R"(,"text":")";
    // A prefix that does not fit leaves the size at 0, and sendFault() then writes nothing.
    if (prefix.size() <= faultPrefix.size()) {
        std::memcpy(faultPrefix.data(), prefix.data(), prefix.size());
        faultPrefixSize = prefix.size();
        faultNative = native;
    }
}

void ChildChannel::send(const char *kind, nlohmann::json fields) {
    fields["nonce"] = nonce_;
    fields["kind"] = kind;
    // dump() escapes newlines inside strings, so the one added here is the only one in the message
    // and marks its end.
    const std::string line = fields.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const std::lock_guard<std::mutex> lock(sending_);
    writeAll(native_, line.data(), line.size());
    lastSent_ = nanosecondsNow();
}

void ChildChannel::sendCall(const char *phase) {
    // With a poll interval of 10 ms, a call message 4 ms after the last message is dropped, and
    // one after 12 ms is sent.
    if (nanosecondsNow() - lastSent_ < int64_t{kPollMilliseconds} * 1000000) return;
    send("call", {{"phase", phase}});
}

void ChildChannel::step(int caseIndex, CheckSection section, const std::string &label) {
    send("step", {{"case", caseIndex}, {"section", sectionName(section)}, {"label", label}});
}

void ChildChannel::result(CheckStatus status, CheckSection section, const std::string &text) {
    send("result", {{"status", statusName(status)}, {"section", sectionName(section)}, {"text", text}});
}

void ChildChannel::finding(const std::string &text) { send("finding", {{"text", text}}); }

void ChildChannel::transition(int32_t index, const std::string &name) {
    send("transition", {{"index", index}, {"name", name}});
}

void ChildChannel::callStarted() {
    hostCallStarted();
    sendCall("start");
}

void ChildChannel::callEnded() {
    hostCallEnded();
    const std::string caught = takeCaughtFault();
    // This finding also updates lastSent_, so the "end" message after it is normally held back.
    if (!caught.empty()) finding(caught + " (a fault that a handler of the module caught)");
    sendCall("end");
}
void ChildChannel::done() { send("done", json::object()); }

void ChildChannel::sendFault(const char *text, std::size_t size) {
    if (faultPrefixSize == 0) return;
    char line[1024];
    std::size_t n = faultPrefixSize;
    std::memcpy(line, faultPrefix.data(), n);
    constexpr char kHex[] = "0123456789abcdef";
    // Leaves room for the longest step and the ending: n is at most 1015 here, an escape brings it
    // to 1021, and the three closing bytes fill the 1024 exactly. Longer text is cut, but the line
    // stays complete JSON.
    for (std::size_t i = 0; i < size && n + 8 < sizeof line; ++i) {
        // Unsigned, because a negative char would give a negative index into kHex.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            line[n++] = '\\';
            line[n++] = static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            std::memcpy(line + n, escape, sizeof escape);
            n += sizeof escape;
        } else {
            line[n++] = static_cast<char>(c);
        }
    }
    std::memcpy(line + n, "\"}\n", 3);
    writeAll(faultNative, line, n + 3);
}

bool parseChildMessage(const std::string &line, const std::string &nonce, ChildMessage &message) {
    // Without exceptions, a malformed line gives a discarded value, which is no object and so
    // fails the next test.
    const json doc = json::parse(line, nullptr, false);
    if (!doc.is_object()) return false;
    const auto text = [&](const char *key, std::string &out) {
        const auto found = doc.find(key);
        if (found == doc.end() || !found->is_string()) return false;
        out = found->get<std::string>();
        return true;
    };
    const auto number = [&](const char *key, auto &out) {
        const auto found = doc.find(key);
        if (found == doc.end() || !found->is_number_integer()) return false;
        const int64_t value = found->get<int64_t>();
        using Int = std::remove_reference_t<decltype(out)>;
        // Checked before narrowing, so that 2147483648 for a 32-bit field is refused and does not
        // wrap to a negative number.
        if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) return false;
        out = static_cast<Int>(value);
        return true;
    };
    std::string runNonce, kind, word;
    if (!text("nonce", runNonce) || runNonce != nonce || !text("kind", kind)) return false;
    const auto at = std::find(std::begin(kKinds), std::end(kKinds), kind);
    if (at == std::end(kKinds)) return false;
    // Cleared only once nonce and kind are accepted. A field that fails later can leave `message`
    // partly filled, so it is to be used only when the result is true.
    message = ChildMessage{};
    message.kind = static_cast<ChildMessage::Kind>(at - std::begin(kKinds));
    switch (message.kind) {
    case ChildMessage::Kind::Step:
        return number("case", message.caseIndex) && text("section", word) && parseSection(word, message.section) &&
               text("label", message.text);
    case ChildMessage::Kind::Result:
        // `word` serves twice, so the status must be parsed before the section overwrites it.
        return text("status", word) && parseStatus(word, message.status) && text("section", word) &&
               parseSection(word, message.section) && text("text", message.text);
    case ChildMessage::Kind::Finding:
    case ChildMessage::Kind::Fault: return text("text", message.text);
    case ChildMessage::Kind::Transition: return number("index", message.index) && text("name", message.text);
    case ChildMessage::Kind::CallStarted:
    case ChildMessage::Kind::CallEnded:
        if (!text("phase", word) || (word != "start" && word != "end")) return false;
        // The search finds the first "call" for either phase, so the phase has to settle the kind.
        message.kind = word == "start" ? ChildMessage::Kind::CallStarted : ChildMessage::Kind::CallEnded;
        return true;
    case ChildMessage::Kind::Done: return true;
    }
    return false;
}

std::string makeNonce() {
    std::random_device source;
    std::string nonce;
    constexpr char kHex[] = "0123456789abcdef";
    // Each draw gives one digit from its low four bits.
    for (int i = 0; i < 32; ++i) nonce += kHex[source() & 15];
    return nonce;
}

}  // namespace checker
