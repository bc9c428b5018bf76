// The trace channel: hands printf-style lines to an outside sink library,
// "ZOVRIN.Dll" in the user's temporary directory, through its entry
// "PlumoTraceProc", and stays silent when either is missing.
//
// The library is looked for once, at the first trace, and its entry once
// right after; neither step is ever repeated, so a library put in place
// later is seen only by the next load of the module.  Both steps are safe
// when first traces of several threads meet: one thread runs them, the
// others wait and then use the result; afterwards the state is only read.
//
// A line whose text needs more than 511 UTF-16 units is not sent: nothing
// is written past the 512-unit buffer, and a cut line would lose its end.
#pragma once

#include <atomic>
#include <cstdarg>
#include <new>

#include "platform/trace_platform.h"
#include "trace/sink_call.h"
#include "trace/wide_format.h"

namespace fadetype {

inline constexpr char16_t kTraceLibraryName[] = u"ZOVRIN.Dll";
inline constexpr char kTraceEntryName[] = "PlumoTraceProc";
inline constexpr int kTraceNarrowBytes = 4096;
inline constexpr uint32_t kTracePathUnits = 260;

// Holder of the loaded sink library: loads it when constructed, releases it
// when destroyed.
class TraceLibrary {
public:
    // Loads `fileName` from the temporary directory, when the whole path
    // with its terminator fits kTracePathUnits.
    TraceLibrary(TracePlatform &platform, const char16_t *fileName);
    ~TraceLibrary();
    TraceLibrary(const TraceLibrary &) = delete;
    TraceLibrary &operator=(const TraceLibrary &) = delete;

    LibraryHandle handle() const { return handle_; }

private:
    TracePlatform &platform_;
    LibraryHandle handle_ = nullptr;
};

// The channel's state and logic over one platform.  Constant-initialised
// and trivially destructible, so a channel in static storage costs nothing
// until its first trace.
class TraceChannel {
public:
    // `releaseRoutine` is the exit-time routine that calls releaseLibrary()
    // of this channel; it is registered when the library step runs.
    constexpr TraceChannel(TracePlatform &platform, void (*releaseRoutine)())
        : platform_(platform), releaseRoutine_(releaseRoutine) {}
    TraceChannel(const TraceChannel &) = delete;
    TraceChannel &operator=(const TraceChannel &) = delete;

    // Formats and sends one line, when there is a sink.
    void TraceOut(const char16_t *format, va_list args);

    // The sink's entry, or null; runs the one-time steps on first use.
    TraceSinkProc GetTraceProc();

    // Converts `text` into `buffer` (which the caller has zero-filled), or
    // gives the fixed empty text for a null `text`.
    const char *ToNarrow(char (&buffer)[kTraceNarrowBytes], const char16_t *text);

    // Destroys the library: the exit-time step.
    void releaseLibrary();

private:
    enum Steps : int { kNotStarted, kRunning, kDone };

    void runOneTimeSteps();
    TraceLibrary *library() { return std::launder(reinterpret_cast<TraceLibrary *>(libraryStorage_)); }

    TracePlatform &platform_;
    void (*releaseRoutine_)();
    std::atomic<int> steps_{kNotStarted};
    alignas(TraceLibrary) unsigned char libraryStorage_[sizeof(TraceLibrary)]{};
    TraceSinkProc entry_ = nullptr;
};

}  // namespace fadetype
