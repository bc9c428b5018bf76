// The trace channel of the built module with real sink libraries.  The
// channel looks for its sink once per load of the module, so every
// scenario runs in a process of its own, and loads the module anew where
// it needs a fresh look.
//
//   trace_scenarios MODULE SINK SCENARIO
//
// SINK is the sink library to place as "ZOVRIN.Dll" in a fresh temporary
// directory (made under the current directory, on Windows with Polish,
// Japanese and an emoji character in its name); the sink writes its log
// there too.  Built as trace_host_entry, the program exports the sink's
// entry itself (trace_sink.cpp linked in) and has the host-entry scenario.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "hostkit/module_loader.h"
#include "support/test_picture.h"

namespace fs = std::filesystem;
using fadetype::test::TestPicture;
using fadetype::test::timing;

namespace {

std::string modulePath;
fs::path sinkPath, tempDir, logPath;
bool failed = false;

void expect(bool ok, const std::string &what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        failed = true;
    }
}

std::string readLog() {
    std::ifstream in(logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectLog(const std::string &want, const std::string &when) {
    const std::string got = readLog();
    expect(got == want, when + ": log is [" + got + "], expected [" + want + "]");
}

// Points the module's temporary directory and the sink's log at this
// scenario's own directory.
void useTempDir(const std::string &scenario) {
#ifdef _WIN32
    tempDir = fs::absolute(fs::path("trace-" + scenario) += fs::path(u8" Łukasz 日本 🎬"));
#else
    tempDir = fs::absolute(fs::path("trace-" + scenario));
#endif
    fs::remove_all(tempDir);
    fs::create_directories(tempDir);
    logPath = tempDir / "sink.log";
#ifdef _WIN32
    const std::wstring dir = tempDir.wstring() + L"\\";
    SetEnvironmentVariableW(L"TMP", dir.c_str());
    SetEnvironmentVariableW(L"TEMP", dir.c_str());
    SetEnvironmentVariableW(L"TRACE_SINK_LOG", logPath.wstring().c_str());
#else
    setenv("TMPDIR", tempDir.c_str(), 1);
    setenv("TRACE_SINK_LOG", logPath.c_str(), 1);
#endif
}

fs::path placedSink() { return tempDir / "ZOVRIN.Dll"; }

void placeSink() { fs::copy_file(sinkPath, placedSink(), fs::copy_options::overwrite_existing); }

std::unique_ptr<hostkit::LoadedModule> loadModule() {
    auto module = std::make_unique<hostkit::LoadedModule>(modulePath);
    if (!module->ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", modulePath.c_str(), module->error().c_str());
        std::exit(2);
    }
    return module;
}

// One "Drop_bounce" render call: it traces its row count and the height.
void renderDrop(hostkit::LoadedModule &module, int32_t width, int32_t height, double duration, double position) {
    TestPicture from(width, height), to(width, height), dst(width, height);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams p = timing(duration, position);
    module.getTransInfo(4)->proc(&d, &f, &t, &p);
}

// Row count 120 of 480: BounceEase(2, 10) is 2.5.
void renderAt120(hostkit::LoadedModule &module) { renderDrop(module, 4, 480, 10, 2); }

const std::string kLine120 = "call 1 0 0 0 [pos = 120, height = 480\r\n]\n";

void sendsLines() {
    placeSink();
    auto module = loadModule();
    expectLog("", "before the first trace");
    renderAt120(*module);
    expectLog("load\n" + kLine120, "first trace");
    renderDrop(*module, 4, 480, 10, 11);  // traced before the limit
    renderDrop(*module, 0, 480, 10, 3);   // no samples, still a trace
    renderDrop(*module, 4, 0, 10, 3);
    const std::string lines = "load\n" + kLine120 + "call 1 0 0 0 [pos = 528, height = 480\r\n]\n" +
                              "call 1 0 0 0 [pos = 270, height = 480\r\n]\n" +
                              "call 1 0 0 0 [pos = 0, height = 0\r\n]\n";
    expectLog(lines, "four traces");
    module.reset();
    expectLog(lines + "unload\n", "after unload");
}

void noLibrary() {
    auto module = loadModule();
    renderAt120(*module);
    placeSink();
    renderAt120(*module);
    module.reset();
    expect(!fs::exists(logPath), "a library put in place after the first trace is not loaded");
    module = loadModule();
    renderAt120(*module);
    expectLog("load\n" + kLine120, "the module loaded anew");
    module.reset();
    expectLog("load\n" + kLine120 + "unload\n", "after unload");
}

void noEntry() {
    placeSink();
    auto module = loadModule();
    renderAt120(*module);
    renderAt120(*module);
    expectLog("load\n", "a library without the entry is loaded, and gets nothing");
    module.reset();
    expectLog("load\nunload\n", "released once at unload");
}

void untraced() {
    placeSink();
    auto module = loadModule();
    TestPicture from(4, 4), to(4, 4), dst(4, 4);
    TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
    TransParams p = timing(10, 2);
    module->getTransInfo(0)->proc(&d, &f, &t, &p);  // "Fade" does not trace
    module.reset();
    expect(!fs::exists(logPath), "without a trace nothing is loaded or released");
}

void racing() {
    placeSink();
    auto module = loadModule();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 16; ++k)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 16) {
            }
            renderAt120(*module);
        });
    for (auto &t : threads) t.join();
    std::string want = "load\n";
    for (int k = 0; k < 16; ++k) want += kLine120;
    expectLog(want, "sixteen racing first traces");
    module.reset();
    expectLog(want + "unload\n", "after unload");
}

#ifdef TRACE_HOST_ENTRY
// No sink library: the module looks its entry up with the null handle,
// which Windows resolves in the program itself, and this one exports it.
void hostEntry() {
    auto module = loadModule();
    renderAt120(*module);
    renderAt120(*module);
    expectLog(kLine120 + kLine120, "the program's own entry receives every line");
    module.reset();
    expectLog(kLine120 + kLine120, "nothing was loaded, nothing is released");
}
#endif

#ifndef _WIN32
// Each placement is tried by a fresh load of the module.
bool loadsPlacedSink() {
    fs::remove(logPath);
    auto module = loadModule();
    renderAt120(*module);
    module.reset();
    return fs::exists(logPath);
}

void untrusted() {
    placeSink();
    chmod(placedSink().c_str(), 0664);
    expect(!loadsPlacedSink(), "a group-writable library is not loaded");
    chmod(placedSink().c_str(), 0646);
    expect(!loadsPlacedSink(), "a library others can write is not loaded");
    if (geteuid() == 0) {
        chmod(placedSink().c_str(), 0644);
        expect(chown(placedSink().c_str(), 65534, 65534) == 0, "chown");
        expect(!loadsPlacedSink(), "a library owned by another user is not loaded");
    }
    fs::remove(placedSink());
    const fs::path elsewhere = tempDir / "elsewhere.so";
    fs::copy_file(sinkPath, elsewhere);
    chmod(elsewhere.c_str(), 0644);
    fs::create_symlink(elsewhere, placedSink());
    expect(!loadsPlacedSink(), "a symbolic link is not followed");
    fs::remove(placedSink());
    fs::copy_file(elsewhere, placedSink());
    chmod(placedSink().c_str(), 0644);
    expect(loadsPlacedSink(), "the same library as a file of the user's own is loaded");
}
#endif

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: trace_scenarios MODULE SINK SCENARIO\n");
        return 2;
    }
    modulePath = argv[1];
    sinkPath = argv[2];
    const std::string scenario = argv[3];
    const std::map<std::string, std::function<void()>> scenarios = {
        {"sends-lines", sendsLines}, {"no-library", noLibrary}, {"no-entry", noEntry},
        {"untraced", untraced},      {"racing", racing},
#ifndef _WIN32
        {"untrusted", untrusted},
#endif
#ifdef TRACE_HOST_ENTRY
        {"host-entry", hostEntry},
#endif
    };
    const auto found = scenarios.find(scenario);
    if (found == scenarios.end()) {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    useTempDir(scenario + "-" + fs::path(sinkPath).stem().string());
    found->second();
    if (!failed) fs::remove_all(tempDir);
    return failed ? 1 : 0;
}
