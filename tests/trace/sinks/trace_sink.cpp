// A trace sink for tests: appends what happens to it to the file named by
// the environment variable TRACE_SINK_LOG, one event per line:
//   "load" and "unload" when the library is loaded and released,
//   "call A B C D [TEXT]" for every line received (A, B, D, E the four
//   word arguments, TEXT the line as it came).
// Built in variants: without the entry (SINK_WITHOUT_ENTRY) and, on 32-bit
// Windows, with an entry that pops its own arguments (SINK_STDCALL).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#define SINK_EXPORT __declspec(dllexport)
#else
#define SINK_EXPORT __attribute__((visibility("default")))
#endif

#if defined(SINK_STDCALL)
#define SINK_CONVENTION __attribute__((stdcall))
#else
#define SINK_CONVENTION
#endif

namespace {

std::mutex logMutex;

void logEvent(const char *event, const char *text = nullptr, const intptr_t *words = nullptr) {
#ifdef _WIN32
    // Wide: the log may lie in a folder of any name.
    wchar_t path[1024] = {};
    if (GetEnvironmentVariableW(L"TRACE_SINK_LOG", path, 1024) == 0) return;
    std::lock_guard<std::mutex> lock(logMutex);
    std::FILE *log = _wfopen(path, L"ab");
#else
    const char *path = std::getenv("TRACE_SINK_LOG");
    if (!path) return;
    std::lock_guard<std::mutex> lock(logMutex);
    std::FILE *log = std::fopen(path, "ab");
#endif
    if (log) {
        if (text)
            std::fprintf(log, "%s %ld %ld %ld %ld [%s]\n", event, static_cast<long>(words[0]), static_cast<long>(words[1]),
                         static_cast<long>(words[2]), static_cast<long>(words[3]), text);
        else
            std::fprintf(log, "%s\n", event);
        std::fclose(log);
    }
}

}  // namespace

#ifndef SINK_WITHOUT_ENTRY
extern "C" SINK_EXPORT intptr_t SINK_CONVENTION PlumoTraceProc(intptr_t a, intptr_t b, const char *text, intptr_t d,
                                                               intptr_t e) {
    const intptr_t words[] = {a, b, d, e};
    logEvent("call", text, words);
    return 7;
}
#endif

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) logEvent("load");
    if (reason == DLL_PROCESS_DETACH) logEvent("unload");
    return TRUE;
}
#else
__attribute__((constructor)) void sinkLoaded() { logEvent("load"); }
__attribute__((destructor)) void sinkReleased() { logEvent("unload"); }
#endif
