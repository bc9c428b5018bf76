// Memory per call: a module that keeps memory from every call grows
// without end in a host that renders for hours.  After warm-up calls, the
// process's memory is read before and after each of two runs of calls; a
// growth in both runs above the threshold is a WARN with the figure per
// call.  POSIX: heap bytes in use (mallinfo2, glibc) and resident memory
// (/proc/self/statm); Windows: the private bytes the process committed;
// in a sanitizer build, the sanitizer allocator's bytes in use.
#include <cstdio>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FADETYPE_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FADETYPE_SANITIZER_HEAP 1
#endif

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#elif defined(FADETYPE_SANITIZER_HEAP)
#include <cstddef>
// The sanitizer runtime's count (sanitizer/allocator_interface.h, which not
// every compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#include <unistd.h>
#endif

#include "checker/render_checks.h"

namespace checker {
namespace {

using guard::FencedPicture;
using guard::FillPattern;
using guard::FencedEnd;
using guard::PictureShape;

constexpr PictureShape kShape{320, 240, 320, 160};
constexpr int kWarmUpCalls = 16, kCallsPerRun = 200;
// Growth per call from which a module is warned of: well above the noise
// of the checker's own allocator, well below any leak of a picture's rows.
constexpr double kWarnBytesPerCall = 256;

struct MemoryUse {
    double heap = 0, resident = 0;  // bytes; heap 0 where it cannot be read
};

MemoryUse memoryUse() {
    MemoryUse use;
#ifdef _WIN32
    // The commit charge (what Wine fills in; PrivateUsage, the same figure
    // on Windows, stays 0 there).
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        use.resident = static_cast<double>(counters.PagefileUsage);
#elif defined(FADETYPE_SANITIZER_HEAP)
    // A sanitizer's allocator keeps freed blocks in quarantine, so the
    // resident memory grows with every allocation; its own count of the
    // bytes in use does not.
    use.heap = static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    use.heap = static_cast<double>(info.uordblks + info.hblkhd);
#endif
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    use.resident = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
#endif
    return use;
}

std::string bytesText(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bytes);
    return text;
}

}  // namespace

void runMemoryCheck(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    channel.step(-1, CheckSection::Memory, "memory over repeated calls");
    FencedPicture from(kShape, FencedEnd::End), to(kShape, FencedEnd::End), dst(kShape, FencedEnd::End);
    from.fill(FillPattern{31});
    to.fill(FillPattern{32});
    int n = 0;
    const auto calls = [&](int count) {
        for (int i = 0; i < count; ++i, ++n) {
            TransFrame d = dst.frame(), a = from.frame(), b = to.frame();
            TransParams params{};
            params.duration = 25;
            params.position = n % 26;
            channel.callStarted();
            info.proc(&d, &a, &b, &params);
            channel.callEnded();
        }
    };
    calls(kWarmUpCalls);
    const MemoryUse m0 = memoryUse();
    calls(kCallsPerRun);
    const MemoryUse m1 = memoryUse();
    calls(kCallsPerRun);
    const MemoryUse m2 = memoryUse();
    // The figure of whichever measure grew more, when it grew in both runs.
    const auto perCall = [&](double MemoryUse::*measure) {
        const double first = m1.*measure - m0.*measure, second = m2.*measure - m1.*measure;
        return first > 0 && second > 0 ? (m2.*measure - m0.*measure) / (2 * kCallsPerRun) : 0.0;
    };
    const double heap = perCall(&MemoryUse::heap), resident = perCall(&MemoryUse::resident);
    const double growth = heap > resident ? heap : resident;
#ifdef _WIN32
    const std::string measured = "committed private bytes";
#elif defined(FADETYPE_SANITIZER_HEAP)
    const std::string measured = "heap in use";
#else
    const std::string measured = m0.heap > 0 ? "heap in use and resident memory" : "resident memory";
#endif
    const std::string figures = bytesText(growth) + " bytes per call over " + std::to_string(2 * kCallsPerRun) +
                                " calls at " + std::to_string(kShape.width) + "x" + std::to_string(kShape.height);
    if (growth >= kWarnBytesPerCall)
        channel.result(CheckStatus::Warn, CheckSection::Memory,
                       name + ": keeps memory from every call: " + measured + " grew by " + figures);
    else
        channel.result(CheckStatus::Pass, CheckSection::Memory,
                       name + ": " + measured + " grew by less than " + bytesText(kWarnBytesPerCall) +
                           " bytes per call (" + figures + ")");
}

}  // namespace checker
