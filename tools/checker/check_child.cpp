#include "checker/check_child.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define CHECK_CHILD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHECK_CHILD_UNDER_ASAN 1
#endif
#endif
#ifdef CHECK_CHILD_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#endif
#endif

#include "checker/child_channel.h"
#include "checker/fault_trap.h"
#include "checker/host_state.h"
#include "checker/module_probe.h"
#include "checker/render_checks.h"
#include "hostkit/counted_text.h"
#include "hostkit/module_catalogue.h"
#include "hostkit/module_loader.h"

namespace checker {
namespace {

template <class Int>
bool parseNumber(const std::string &text, Int &value) {
    const char *end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && last == end;
}

std::vector<int32_t> parseIndices(const std::string &text) {
    std::vector<int32_t> indices;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int32_t index = 0;
        if (parseNumber(text.substr(start, comma - start), index)) indices.push_back(index);
        start = comma + 1;
    }
    return indices;
}

// The descriptor of `index`, or null after a FAIL line in `section`.
const TransInfo *descriptorFor(const hostkit::LoadedModule &module, int32_t index, CheckSection section, ChildChannel &channel) {
    if (!module.ok()) {
        channel.result(CheckStatus::Fail, section, "cannot load the module: " + module.error());
        return nullptr;
    }
    const TransInfo *info = module.getTransInfo(index);
    if (!info || !info->proc) {
        channel.result(CheckStatus::Fail, section, "GetTransInfo(" + std::to_string(index) + ") gives no render routine");
        return nullptr;
    }
    return info;
}

std::string nameOf(const TransInfo &info, int32_t index) {
    const bool terminated = std::find(info.name, info.name + 64, u'\0') != info.name + 64;
    return terminated && info.name[0] ? hostkit::utf8FromUtf16(info.name, 64) : "#" + std::to_string(index);
}

// Makes the channel this process's own: not inherited by any process the
// module starts, ended with the checking process (Linux), the standard
// streams unbuffered so that what the module prints leaves at once; the
// nonce is the first line of standard input.
bool takeChannel(std::intptr_t native, std::string &nonce) {
#ifdef _WIN32
    SetHandleInformation(reinterpret_cast<HANDLE>(native), HANDLE_FLAG_INHERIT, 0);
#else
    fcntl(static_cast<int>(native), F_SETFD, FD_CLOEXEC);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
#endif
#ifdef CHECK_CHILD_UNDER_ASAN
    // What the module under check leaks is its own affair, not a fault of
    // this process to end it with.
    __lsan_disable();
#endif
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    char line[128];
    if (!std::fgets(line, sizeof line, stdin)) return false;
    nonce = line;
    while (!nonce.empty() && (nonce.back() == '\n' || nonce.back() == '\r')) nonce.pop_back();
    return !nonce.empty();
}

// Ends this process without unloading the module or running its exit
// routines: a fault there belongs to the probe's unloading step alone.
[[noreturn]] void endWithoutUnloading() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    _exit(0);
}

}  // namespace

int runCheckChildCommand(const std::vector<std::string> &arguments) {
    std::intptr_t native = 0;
    std::string nonce;
    if (arguments.size() < 3 || !parseNumber(arguments[0], native) || !takeChannel(native, nonce)) return 2;
    ChildChannel channel(native, nonce);
    installFaultTrap();
    const std::string &stage = arguments[1], &modulePath = arguments[2];

    if (stage == "probe" && arguments.size() == 3) {
        // Unloading is a step of its own after the report: the module's
        // exit routines run there (on dlclose or, for a module that stays
        // mapped, at the end of the process).
        channel.step(-1, CheckSection::Exports, "loading the module");
        auto module = watchedCall(channel, "loading the module",
                                  [&] { return std::make_unique<hostkit::LoadedModule>(modulePath); });
        probeModule(*module, channel);
        if (module->ok() && !hostStateChanged())
            channel.result(CheckStatus::Pass, CheckSection::HostState,
                           "loading and the catalogue: " + hostkit::countedText(watchedCalls(), "call") + ", each leaving " +
                               kWatchedHostState + " as it found them");
        channel.done();
        channel.step(-1, CheckSection::Exports, "unloading the module");
        watchedCall(channel, "unloading the module", [&] {
            module.reset();
            return true;
        });
        return 0;
    }
    int32_t index = 0;
    int firstCase = 0;
    if (stage == "render" && arguments.size() == 7 && parseNumber(arguments[3], index) &&
        parseNumber(arguments[4], firstCase) && (arguments[5] == "0" || arguments[5] == "1") &&
        (arguments[6] == "0" || arguments[6] == "1")) {
        channel.step(-1, CheckSection::Safety, "loading the module");
        const hostkit::LoadedModule module(modulePath);
        if (const TransInfo *info = descriptorFor(module, index, CheckSection::Safety, channel)) {
            const std::string name = nameOf(*info, index);
            if (arguments[6] == "1") {
                runFirstCallsAtOnce(*info, name, channel);
                reportHostState(channel, name);
            }
            runRenderChecks(*info, name, firstCase, arguments[5] == "1", channel);
        }
        channel.done();
        endWithoutUnloading();
    }
    if (stage == "speed" && arguments.size() == 4) {
        channel.step(-1, CheckSection::Speed, "loading the module");
        const hostkit::LoadedModule module(modulePath);
        std::vector<const TransInfo *> infos;
        std::vector<std::string> names;
        for (const int32_t i : parseIndices(arguments[3]))
            if (const TransInfo *info = descriptorFor(module, i, CheckSection::Speed, channel)) {
                infos.push_back(info);
                names.push_back(nameOf(*info, i));
            }
        runSpeedChecks(infos, names, channel);
        channel.done();
        endWithoutUnloading();
    }
    return 2;
}

}  // namespace checker
