// Render safety and output: every case of the table on frames and records
// fenced by guard pages, rendered twice, into a destination filled with a
// pattern and then with its complement.  A byte read or written outside a
// plane, or written into a source or a frame record, faults at once (the
// fault trap names it); row padding of the destination (which may take the
// sources' bytes only), the host part of the timing record, `duration` and
// the descriptor are compared after each call.  A sample that differs
// between the two renders was left unwritten or depends on what the
// destination held before: either is wrong in a host that reuses its
// destinations.
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "checker/fault_trap.h"
#include "checker/host_state.h"
#include "checker/render_cases.h"
#include "checker/render_checks.h"

namespace transhost {
namespace {

using guard::FencedPicture;
using guard::FencedRecord;
using guard::FillPattern;
using guard::Flush;

constexpr uint32_t kFromSeed = 1, kToSeed = 2, kDestinationSeed = 3;
constexpr uint8_t kHostDataPattern = 0xC3;
// Cases with output findings listed one by one (one a size); the rest are counted.
constexpr int kListedOutputCases = 6;

TransFrame hostFrame(const FencedPicture &picture) {
    TransFrame frame = picture.frame();
    frame.hostWord0 = 0xA5A5A5A5u;
    frame.hostWord16 = 0x5A5A5A5Au;
    return frame;
}

// The pictures and records of one geometry with one flush.
struct CaseFrames {
    CaseFrames(const CaseGeometry &geometry, Flush flush)
        : dst(geometry, flush), first(geometry, flush), from(geometry, flush), to(geometry, flush),
          dstRecord(hostFrame(dst), flush), fromRecord(hostFrame(from), flush), toRecord(hostFrame(to), flush),
          params(TransParams{}, flush) {
        from.fill(FillPattern{kFromSeed});
        to.fill(FillPattern{kToSeed});
        from.makeReadOnly();
        to.makeReadOnly();
        dstRecord.makeReadOnly();
        fromRecord.makeReadOnly();
        toRecord.makeReadOnly();
    }
    void watch() const {
        watchPicture(dst, "destination");
        watchPicture(from, "from-frame");
        watchPicture(to, "to-frame");
        watchBuffer(dstRecord.block(), "the destination's frame record");
        watchBuffer(fromRecord.block(), "the from-frame's frame record");
        watchBuffer(toRecord.block(), "the to-frame's frame record");
        watchBuffer(params.block(), "the timing record");
    }

    FencedPicture dst;
    FencedPicture first;  // the samples of the first render, kept for the second to be held against
    FencedPicture from, to;
    FencedRecord<TransFrame> dstRecord, fromRecord, toRecord;
    FencedRecord<TransParams> params;
};

constexpr FillPattern kFirstFill{kDestinationSeed, false}, kSecondFill{kDestinationSeed, true};

// One render of the case into the destination filled with `fill`, on a
// fresh thread (a module may keep state per thread, as the random line
// transitions keep their generator: a fresh thread starts it afresh).
// Adds what the call did wrong to `findings`.
void renderOnce(const TransInfo &info, const RenderCase &c, CaseFrames &frames, const FillPattern &fill,
                ChildChannel &channel, std::vector<std::string> &findings, bool &copiedPadding) {
    frames.dst.fill(fill);
    TransParams *params = frames.params.get();
    std::memset(params->hostData, kHostDataPattern, sizeof params->hostData);
    params->duration = c.timing.duration;
    params->position = c.timing.position;
    TransInfo before;
    std::memcpy(&before, &info, sizeof before);

    std::thread([&] {
        channel.callStarted();
        info.proc(frames.dstRecord.get(), frames.fromRecord.get(), frames.toRecord.get(), params);
        channel.callEnded();
    }).join();

    const guard::PaddingCheck padding = guard::checkPadding(frames.dst, fill, {&frames.from, &frames.to});
    if (padding.foreign)
        findings.push_back(std::string("wrote the row padding of the destination's ") + guard::planeName(padding.plane) +
                           " plane (row " + std::to_string(padding.row) + ", byte " + std::to_string(padding.byte) + ")");
    copiedPadding = copiedPadding || padding.tookSource;
    for (std::size_t i = 0; i < sizeof params->hostData; ++i)
        if (params->hostData[i] != kHostDataPattern) {
            findings.push_back("wrote byte " + std::to_string(i) + " of the timing record's host part");
            break;
        }
    if (std::memcmp(&params->duration, &c.timing.duration, sizeof(double)) != 0) findings.push_back("changed `duration`");
    if (std::memcmp(&before, &info, sizeof before) != 0) findings.push_back("changed its descriptor");
}

// What differs between the two renders, plane by plane: "left 9 samples of
// the destination's Y plane unwritten, first at row 0, column 16".
std::string outputFinding(const FencedPicture &first, const FencedPicture &second) {
    std::string text;
    for (int k = 0; k < 3; ++k) {
        const guard::SampleDifference d = guard::compareSamples(first, kFirstFill, second, kSecondFill, k);
        if (d.count == 0) continue;
        text += (text.empty() ? "" : "; ") +
                std::string(d.bothFills ? "left " : "gave ") + std::to_string(d.count) +
                (d.count == 1 ? " sample" : " samples") + " of the destination's " +
                guard::planeName(k) + " plane " +
                (d.bothFills ? "unwritten"
                             : d.count == 1 ? "that depends on what the destination held before"
                                            : "that depend on what the destination held before") + ", first at row " +
                std::to_string(d.row) + ", column " + std::to_string(d.column);
    }
    return text;
}

// The output lines of one child: the first case with findings of each
// size (of the first few sizes), then a count of the others, or a PASS.
class OutputLines {
public:
    OutputLines(const std::string &name, ChildChannel &channel) : name_(name), channel_(channel) {}
    void add(const RenderCase &c, const std::string &finding) {
        ++checked_;
        if (finding.empty()) return;
        const bool contract = withinContract(c);
        contract ? ++failed_ : ++warned_;
        if (c.geometryIndex != listedGeometry_ && listed_ < kListedOutputCases) {
            channel_.result(contract ? CheckStatus::Fail : CheckStatus::Warn, CheckSection::Output,
                            name_ + ", " + describe(c) + ": " + finding);
            listedGeometry_ = c.geometryIndex;
            ++listed_;
        }
    }
    void finish(int firstCase) {
        if (checked_ == 0) return;
        const int more = failed_ + warned_ - listed_;
        if (more > 0)
            channel_.result(failed_ ? CheckStatus::Fail : CheckStatus::Warn, CheckSection::Output,
                            name_ + ": " + std::to_string(more) + " more cases like these");
        if (failed_ == 0)
            channel_.result(CheckStatus::Pass, CheckSection::Output,
                            name_ + ": " + std::to_string(checked_) + " cases" +
                                (firstCase ? " (from case " + std::to_string(firstCase) + " on)" : "") +
                                " rendered on two destinations filled with complementary patterns give the same "
                                "samples: every sample written, none taken from the destination" +
                                (warned_ ? "; out-of-contract cases as warned" : ""));
    }

private:
    std::string name_;
    ChildChannel &channel_;
    int checked_ = 0, failed_ = 0, warned_ = 0, listed_ = 0, listedGeometry_ = -1;
};

}  // namespace

void runRenderChecks(const TransInfo &info, const std::string &name, int firstCase, bool thenDeterminism,
                     ChildChannel &channel) {
    bool contractFinding = false, copiedPadding = false;
    std::unique_ptr<CaseFrames> frames[2];
    int framesGeometry = -1;
    OutputLines output(name, channel);
    for (int index = firstCase; index < renderCaseCount(); ++index) {
        const RenderCase c = renderCase(index);
        if (c.geometryIndex != framesGeometry) {
            clearWatchedBuffers();
            frames[0].reset();
            frames[1].reset();
            // Half the cases with the buffers' ends on the fence, half their starts.
            frames[0] = std::make_unique<CaseFrames>(c.geometry, Flush::End);
            frames[1] = std::make_unique<CaseFrames>(c.geometry, Flush::Start);
            framesGeometry = c.geometryIndex;
        }
        channel.step(index, CheckSection::Safety, describe(c));
        CaseFrames &f = *frames[c.timingIndex % 2];
        clearWatchedBuffers();
        f.watch();
        std::vector<std::string> findings;
        renderOnce(info, c, f, kFirstFill, channel, findings, copiedPadding);
        for (int k = 0; k < 3; ++k)
            if (f.dst.plane(k).size()) std::memcpy(f.first.plane(k).data(), f.dst.plane(k).data(), f.dst.plane(k).size());
        // The second render only when the first gave no finding: its
        // findings would be the same ones.
        if (findings.empty()) {
            renderOnce(info, c, f, kSecondFill, channel, findings, copiedPadding);
            if (findings.empty()) output.add(c, outputFinding(f.first, f.dst));
        }
        for (const std::string &finding : findings) channel.finding(finding);
        if (!findings.empty() && withinContract(c)) contractFinding = true;
        reportHostState(channel, name);
    }
    clearWatchedBuffers();
    output.finish(firstCase);
    if (copiedPadding)
        channel.result(CheckStatus::Info, CheckSection::Safety,
                       name + ": copies whole planes, so row padding of the destination takes the sources' bytes "
                              "(the frame layout allows it)");
    if (thenDeterminism && !contractFinding) {
        runDeterminismChecks(info, name, channel);
        runMemoryCheck(info, name, channel);
    }
    reportHostState(channel, name);
    if (!hostStateChanged())
        channel.result(CheckStatus::Pass, CheckSection::HostState,
                       name + ": " + std::to_string(watchedCalls()) +
                           " calls, each leaving the MXCSR control bits" +
#if defined(__i386__)
                           ", the x87 control word" +
#endif
#ifdef _WIN32
                           " and the unhandled-exception filter" +
#else
                           " and the signal dispositions" +
#endif
                           " as it found them");
}

}  // namespace transhost
