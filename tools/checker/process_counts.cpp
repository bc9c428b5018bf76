#include "checker/process_counts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FADETYPE_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FADETYPE_SANITIZER_HEAP 1
#endif

#include <cmath>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(FADETYPE_SANITIZER_HEAP)
#include <cstddef>
// The sanitizer runtime's count (sanitizer/allocator_interface.h, which not
// every compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

#include "checker/number_text.h"

namespace checker {
namespace {

#ifndef _WIN32
// Descriptors are counted up to this one: far above what a check child
// holds plus what a module leaks over the runs of a check.
constexpr int kHighestCountedDescriptor = 65536;

std::optional<double> openDescriptors() {
    const long limit = sysconf(_SC_OPEN_MAX);
    const int highest = limit > 0 && limit < kHighestCountedDescriptor ? static_cast<int>(limit) : kHighestCountedDescriptor;
    double open = 0;
    for (int fd = 0; fd < highest; ++fd) open += fcntl(fd, F_GETFD) != -1;
    return open;
}

// Linux lists a process's threads under /proc; elsewhere they go uncounted.
std::optional<double> runningThreads() {
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return std::nullopt;
    double count = 0;
    while (const dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}
#endif

#ifdef _WIN32
// Handles are counted by the system where it can (Wine cannot: it gives
// 0), else by asking after each handle value in turn until this many in a
// row are no handle: handle values are handed out lowest free first, so
// the open ones lie close together, and a question costs a round trip to
// the server under Wine.
constexpr uintptr_t kProbedGap = 512;

std::optional<double> openHandles() {
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) return handles;
    double open = 0;
    DWORD flags = 0;
    for (uintptr_t h = 4, missing = 0; missing < kProbedGap; h += 4) {
        const bool valid = GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) != 0;
        open += valid;
        missing = valid ? 0 : missing + 1;
    }
    return open > 0 ? std::optional<double>(open) : std::nullopt;
}
#endif

}  // namespace

ProcessCounts processCounts() {
    ProcessCounts counts;
#ifdef _WIN32
    // The commit charge (what Wine fills in; PrivateUsage, the same figure
    // on Windows, stays 0 there).
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) && memory.PagefileUsage > 0)
        counts.resident = static_cast<double>(memory.PagefileUsage);
    counts.descriptors = openHandles();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        double threads = 0;
        const DWORD self = GetCurrentProcessId();
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            threads += entry.th32OwnerProcessID == self;
        CloseHandle(snapshot);
        if (threads > 0) counts.threads = threads;
    }
#else
    // Descriptors first: the readings below open one for a moment.
    counts.descriptors = openDescriptors();
    counts.threads = runningThreads();
#if defined(FADETYPE_SANITIZER_HEAP)
    // A sanitizer's allocator keeps freed blocks in quarantine, so the
    // resident memory grows with every allocation; its own count of the
    // bytes in use does not.
    counts.heap = static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    counts.heap = static_cast<double>(info.uordblks + info.hblkhd);
#endif
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) == 2 && resident > 0)
            counts.resident = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
#endif
#endif
    return counts;
}

CheckLine countVerdict(const CountedKind &kind, const std::optional<double> (&readings)[3], int callsPerRun,
                       const std::string &name, const std::string &where) {
    if (!readings[0] || !readings[1] || !readings[2])
        return {CheckStatus::Info, CheckSection::Memory,
                name + ": " + kind.what + " not measured: this system offers no way to read them"};
    const double first = *readings[1] - *readings[0], second = *readings[2] - *readings[1];
    const double perCall = first > 0 && second > 0 ? (*readings[2] - *readings[0]) / (2.0 * callsPerRun) : 0.0;
    // Bytes as whole numbers, counts to two places ("1", "0.5").
    const std::string perCallText =
        kind.unit.empty() ? shortestText(std::round(perCall * 100) / 100) : fixedText(perCall, 0);
    const std::string figures = perCallText + kind.unit + " per call over " + std::to_string(2 * callsPerRun) +
                                " calls" + where;
    if (perCall >= kind.warnPerCall)
        return {CheckStatus::Warn, CheckSection::Memory,
                name + ": keeps " + kind.kept + " from every call: " + kind.what + " grew by " + figures};
    return {CheckStatus::Pass, CheckSection::Memory,
            name + ": " + kind.what + " grew by less than " + shortestText(kind.warnPerCall) + kind.unit + " per call (" +
                figures + ")"};
}

}  // namespace checker
