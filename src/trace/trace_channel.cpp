#include "trace/trace_channel.h"

#include <cstring>
#include <thread>

namespace fadetype {

TraceLibrary::TraceLibrary(TracePlatform &platform, const char16_t *fileName) : platform_(platform) {
    char16_t path[kTracePathUnits];
    std::memset(path, 0, sizeof path);
    const uint32_t directoryUnits = platform_.tempDirectory(kTracePathUnits - 1, path);
    if (directoryUnits == 0) return;
    uint32_t fileUnits = 0;
    while (fileName[fileUnits]) ++fileUnits;
    // Also catches a directory that did not fit the room offered at all.
    if (directoryUnits > kTracePathUnits - 1 - fileUnits) return;
    platform_.append(path, fileName);
    handle_ = platform_.load(path);
}

TraceLibrary::~TraceLibrary() {
    platform_.release(handle_);
    handle_ = nullptr;
}

void TraceChannel::TraceOut(const char16_t *format, va_list args) {
    char narrow[kTraceNarrowBytes];
    std::memset(narrow, 0, sizeof narrow);
    const TraceSinkProc entry = GetTraceProc();
    if (!entry) return;
    char16_t wide[kTraceWideUnits];
    if (formatWide(wide, format, args) <= 0) return;
    callTraceSink(entry, ToNarrow(narrow, wide));
}

TraceSinkProc TraceChannel::GetTraceProc() {
    if (steps_.load(std::memory_order_acquire) != kDone) runOneTimeSteps();
    return entry_;
}

void TraceChannel::runOneTimeSteps() {
    int expected = kNotStarted;
    if (steps_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire)) {
        ::new (static_cast<void *>(libraryStorage_)) TraceLibrary(platform_, kTraceLibraryName);
        platform_.atExit(releaseRoutine_);
        // Looked up in the held handle even when nothing was loaded.
        entry_ = reinterpret_cast<TraceSinkProc>(platform_.lookUp(library()->handle(), kTraceEntryName));
        steps_.store(kDone, std::memory_order_release);
        return;
    }
    // Loading takes a moment at most, once per module life: yielding is
    // enough, and no lock is left behind for later traces.
    while (steps_.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
}

const char *TraceChannel::ToNarrow(char (&buffer)[kTraceNarrowBytes], const char16_t *text) {
    static constexpr char kEmptyText[] = "";
    if (!text) return kEmptyText;
    std::size_t units = 0;
    while (text[units]) ++units;
    // Two bytes per unit and the terminator; the cap only matters for texts
    // longer than any formatted line and keeps the last byte a terminator.
    const std::size_t room = 2 * units + 2;
    platform_.toAnsi(text, static_cast<int>(room < sizeof buffer ? room : sizeof buffer - 1), buffer);
    return buffer;
}

void TraceChannel::releaseLibrary() { library()->~TraceLibrary(); }

}  // namespace fadetype
