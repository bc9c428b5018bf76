// Render safety and output: every case of the table on frames and records
// fenced by guard pages, rendered twice, into a destination filled with a
// pattern and then with its complement.  In the first render a byte read
// or written outside a plane, or written into a source or a frame record,
// faults at once (the fault trap names it); in the second the bytes around
// every buffer hold a canary instead, so that a write there shows even
// when a handler of the module caught its fault.  Row padding of the
// destination (which may take the sources' bytes only), the sources, the
// frame records, the host part of the timing record, `duration` and the
// descriptor are compared after each call.  A sample that differs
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

namespace checker {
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
    // Every buffer the module is handed, with its name in the findings.
    std::vector<std::pair<const guard::GuardedBlock *, const char *>> buffers() const {
        return {{&dst.plane(0), "the destination's Y plane"},  {&dst.plane(1), "the destination's U plane"},
                {&dst.plane(2), "the destination's V plane"},  {&from.plane(0), "the from-frame's Y plane"},
                {&from.plane(1), "the from-frame's U plane"},  {&from.plane(2), "the from-frame's V plane"},
                {&to.plane(0), "the to-frame's Y plane"},      {&to.plane(1), "the to-frame's U plane"},
                {&to.plane(2), "the to-frame's V plane"},      {&dstRecord.block(), "the destination's frame record"},
                {&fromRecord.block(), "the from-frame's frame record"}, {&toRecord.block(), "the to-frame's frame record"},
                {&params.block(), "the timing record"}};
    }
    void watch() const {
        for (const auto &[block, label] : buffers()) watchBuffer(*block, label);
    }

    FencedPicture dst;
    FencedPicture first;  // the samples of the first render, kept for the second to be held against
    FencedPicture from, to;
    FencedRecord<TransFrame> dstRecord, fromRecord, toRecord;
    FencedRecord<TransParams> params;
};

constexpr FillPattern kFirstFill{kDestinationSeed, false}, kSecondFill{kDestinationSeed, true};
constexpr uint8_t kCanary = 0x5D;

// A source plane or record whose bytes changed although its pages are
// read-only: a handler of the module caught the fault and opened them.
void findChangedReadOnly(const CaseFrames &frames, std::vector<std::string> &findings) {
    const struct {
        const FencedPicture *picture;
        FillPattern fill;
        const char *role;
    } sources[] = {{&frames.from, FillPattern{kFromSeed}, "from-frame"}, {&frames.to, FillPattern{kToSeed}, "to-frame"}};
    for (const auto &source : sources)
        for (int k = 0; k < 3; ++k) {
            const uint8_t *data = source.picture->plane(k).data();
            for (std::size_t i = 0; i < source.picture->plane(k).size(); ++i)
                if (data[i] != source.fill.at(k, i)) {
                    findings.push_back(std::string("wrote into the ") + source.role + "'s " + guard::planeName(k) +
                                       " plane, which is read-only (byte " + std::to_string(i) +
                                       "; found after the call: a handler of the module caught the fault)");
                    break;
                }
        }
    const struct {
        const TransFrame *record;
        TransFrame expected;
        const char *label;
    } records[] = {{frames.dstRecord.get(), hostFrame(frames.dst), "the destination's frame record"},
                   {frames.fromRecord.get(), hostFrame(frames.from), "the from-frame's frame record"},
                   {frames.toRecord.get(), hostFrame(frames.to), "the to-frame's frame record"}};
    for (const auto &r : records)
        if (std::memcmp(r.record, &r.expected, sizeof(TransFrame)) != 0)
            findings.push_back(std::string("wrote into ") + r.label +
                               ", which is read-only (found after the call: a handler of the module caught the fault)");
}

// One render of the case into the destination filled with `fill`, on a
// fresh thread (a module may keep state per thread, as the random line
// transitions keep their generator: a fresh thread starts it afresh).
// Adds what the call did wrong to `findings`.
// With `openFences`, the bytes around every buffer take a canary instead
// of faulting, so that a write there shows after the call even when a
// handler of the module, installed for that call alone, caught the fault;
// the sources and frame records are then compared too.
void renderOnce(const TransInfo &info, const RenderCase &c, CaseFrames &frames, const FillPattern &fill,
                bool openFences, ChildChannel &channel, std::vector<std::string> &findings, bool &copiedPadding) {
    frames.dst.fill(fill);
    if (openFences)
        for (const auto &[block, label] : frames.buffers()) block->openSurroundings(kCanary);
    TransParams *params = frames.params.get();
    std::memset(params->hostData, kHostDataPattern, sizeof params->hostData);
    params->duration = c.timing.duration;
    params->position = c.timing.position;
    TransInfo before;
    std::memcpy(&before, &info, sizeof before);
    const unsigned caughtBefore = caughtFaults();

    std::thread([&] {
        channel.callStarted();
        info.proc(frames.dstRecord.get(), frames.fromRecord.get(), frames.toRecord.get(), params);
        channel.callEnded();
    }).join();
    if (caughtFaults() != caughtBefore) findings.push_back({});  // sent as the call ended

    if (openFences)
        for (const auto &[block, label] : frames.buffers()) {
            const std::ptrdiff_t at = block->firstChangedAround(kCanary);
            block->closeSurroundings();
            if (at != 0)
                findings.push_back("wrote byte " + std::to_string(at > 0 ? at : -at) +
                                   (at > 0 ? " past the end of " : " before the start of ") + label +
                                   " (found after the call among the bytes around it: a handler of the module "
                                   "caught the fault)");
        }
    // (After the first render a write into a source faulted at once, unless
    // the module caught it; the second makes the same write.)
    if (openFences) findChangedReadOnly(frames, findings);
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
        renderOnce(info, c, f, kFirstFill, false, channel, findings, copiedPadding);
        for (int k = 0; k < 3; ++k)
            if (f.dst.plane(k).size()) std::memcpy(f.first.plane(k).data(), f.dst.plane(k).data(), f.dst.plane(k).size());
        // The second render only when the first gave no finding: its
        // findings would be the same ones.
        if (findings.empty()) {
            renderOnce(info, c, f, kSecondFill, true, channel, findings, copiedPadding);
            if (findings.empty()) output.add(c, outputFinding(f.first, f.dst));
        }
        for (const std::string &finding : findings)
            if (!finding.empty()) channel.finding(finding);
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
        runStackChecks(info, name, channel);
        runDeterminismChecks(info, name, channel);
        runMemoryCheck(info, name, channel);
    }
    reportHostState(channel, name);
    if (!hostStateChanged())
        channel.result(CheckStatus::Pass, CheckSection::HostState,
                       name + ": " + std::to_string(watchedCalls()) + " calls, each leaving " + kWatchedHostState +
                           " as it found them");
}

}  // namespace checker
