// What a module keeps from one call to the next: a host renders for hours,
// so anything taken on every call and never given back runs it out.  First
// the descriptors (POSIX) or handles (Windows) and the threads the process
// has, over two short runs of calls; then, unless threads are left behind
// (whose stacks would be the memory measured, and which a long run would
// pile up by the hundred), the memory over two long runs.  Growth in both
// runs of at least the threshold per call is a WARN with the figure and
// the kind; a measure the system cannot take is an INFO saying so.
#include <array>
#include <optional>
#include <string>

#include "checker/process_counts.h"
#include "checker/render_checks.h"

namespace checker {
namespace {

using guard::FencedPicture;
using guard::FillPattern;
using guard::FencedEnd;
using guard::PictureShape;

constexpr PictureShape kShape{320, 240, 320, 160};
constexpr int kWarmUpCalls = 16, kCallsPerCountRun = 20, kCallsPerMemoryRun = 200;
// Growth per call from which a module is warned of: well above the noise
// of the checker's own allocator, well below any leak of a picture's rows.
constexpr double kWarnBytesPerCall = 256;
// One descriptor or thread every other call.
constexpr double kWarnCountPerCall = 0.5;

#ifdef _WIN32
const CountedKind kDescriptors{"open handles", "a handle", "", kWarnCountPerCall};
#else
const CountedKind kDescriptors{"open descriptors", "a descriptor", "", kWarnCountPerCall};
#endif
const CountedKind kThreads{"threads", "a thread it started and left running", "", kWarnCountPerCall};

}  // namespace

void runMemoryCheck(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    channel.step(-1, CheckSection::Memory, "memory, descriptors and threads over repeated calls");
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
    const auto readRuns = [&](int callsPerRun, ProcessCounts (&readings)[3]) {
        readings[0] = processCounts();
        calls(callsPerRun);
        readings[1] = processCounts();
        calls(callsPerRun);
        readings[2] = processCounts();
    };
    const auto column = [](const ProcessCounts (&readings)[3], std::optional<double> ProcessCounts::*measure) {
        const std::optional<double> values[3] = {readings[0].*measure, readings[1].*measure, readings[2].*measure};
        return std::to_array(values);
    };
    const std::string where = " at " + std::to_string(kShape.width) + "x" + std::to_string(kShape.height);

    calls(kWarmUpCalls);
    ProcessCounts counts[3];
    readRuns(kCallsPerCountRun, counts);
    const auto send = [&](const CheckLine &line) { channel.result(line.status, line.section, line.text); };
    const auto verdict = [&](const CountedKind &kind, const std::array<std::optional<double>, 3> &values, int callsPerRun) {
        const std::optional<double> readings[3] = {values[0], values[1], values[2]};
        return countVerdict(kind, readings, callsPerRun, name, where);
    };
    send(verdict(kDescriptors, column(counts, &ProcessCounts::descriptors), kCallsPerCountRun));
    const CheckLine threads = verdict(kThreads, column(counts, &ProcessCounts::threads), kCallsPerCountRun);
    send(threads);
    if (threads.status == CheckStatus::Warn) {
        channel.result(CheckStatus::Info, CheckSection::Memory,
                       name + ": memory not measured: the threads it leaves running would be most of it");
        return;
    }

    ProcessCounts memory[3];
    readRuns(kCallsPerMemoryRun, memory);
    // The measure that grew more stands for both.
    const auto heap = column(memory, &ProcessCounts::heap), resident = column(memory, &ProcessCounts::resident);
    const auto growth = [](const std::array<std::optional<double>, 3> &v) { return v[0] && v[2] ? *v[2] - *v[0] : -1e300; };
#ifdef _WIN32
    const std::string measured = "committed private bytes";
#else
    const std::string measured = heap[0] && resident[0] ? "heap in use and resident memory"
                                 : heap[0]              ? "heap in use"
                                                        : "resident memory";
#endif
    const CountedKind kMemory{measured, "memory", " bytes", kWarnBytesPerCall};
    send(verdict(kMemory, growth(heap) > growth(resident) ? heap : resident, kCallsPerMemoryRun));
}

}  // namespace checker
