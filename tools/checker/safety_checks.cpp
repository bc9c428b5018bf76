// Render safety and output: every case of the table on frames and records
// fenced by guard pages, rendered twice, into a destination filled with a
// pattern and then with its complement, with the sources' row padding
// holding one pattern and then another.  In the first render a byte read
// or written outside a plane, or written into a source or a frame record,
// faults at once (the fault trap names it); in the second the bytes around
// every buffer hold a canary instead, so that a write there shows even
// when a handler of the module caught its fault.  After each call the
// destination is read-only until it is filled again, so that a write of
// the module's own thread after the call returned faults and is named so.
// Row padding of the destination (which may take the sources' bytes only),
// the sources, the frame records, the host part of the timing record,
// `duration` and the descriptor are compared after each call.  A sample
// that differs between the two renders is traced to its cause by further
// renders: a third one with the second's inputs (the same again, or the
// module is not deterministic), a fourth with the first padding (the
// sources' padding, or what the destination held before).  A destination
// that is a source, and planes that start anywhere in a cache line, must
// give the samples a separate, aligned destination gets.  Outside the
// transition's timings the picture must be one source or the other.
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "checker/fault_trap.h"
#include "checker/host_state.h"
#include "checker/listed_findings.h"
#include "checker/render_cases.h"
#include "checker/render_checks.h"
#include "hostkit/counted_text.h"

namespace checker {
namespace {

using guard::FencedEnd;
using guard::FencedPicture;
using guard::FencedRecord;
using guard::FillPattern;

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

constexpr const char *kPlaneLabels[3][2] = {
    {"the destination's Y plane", "the destination's Y plane after the call returned"},
    {"the destination's U plane", "the destination's U plane after the call returned"},
    {"the destination's V plane", "the destination's V plane after the call returned"}};

// The pictures and records of one geometry and layout.
struct CaseFrames {
    explicit CaseFrames(const RenderCase &c)
        : dst(c.geometry, c.layout.fencedEnd, static_cast<std::size_t>(c.layout.dstOffset)),
          first(c.geometry, FencedEnd::End), second(c.geometry, FencedEnd::End),
          from(c.geometry, c.layout.fencedEnd, static_cast<std::size_t>(c.layout.fromOffset)),
          to(c.geometry, c.layout.fencedEnd, static_cast<std::size_t>(c.layout.toOffset)),
          dstRecord(hostFrame(dst), c.layout.fencedEnd), fromRecord(hostFrame(from), c.layout.fencedEnd),
          toRecord(hostFrame(to), c.layout.fencedEnd), aliasRecord(hostFrame(dst), c.layout.fencedEnd),
          params(TransParams{}, c.layout.fencedEnd) {
        from.fill(FillPattern{kFromSeed});
        to.fill(FillPattern{kToSeed});
        from.makeReadOnly();
        to.makeReadOnly();
        dstRecord.makeReadOnly();
        fromRecord.makeReadOnly();
        toRecord.makeReadOnly();
        aliasRecord.makeReadOnly();
    }
    // Every buffer the module is handed, with its name in the findings.
    std::vector<std::pair<const guard::GuardedBlock *, const char *>> buffers() const {
        const int returned = dstReturned ? 1 : 0;
        return {{&dst.plane(0), kPlaneLabels[0][returned]},
                {&dst.plane(1), kPlaneLabels[1][returned]},
                {&dst.plane(2), kPlaneLabels[2][returned]},
                {&from.plane(0), "the from-frame's Y plane"},
                {&from.plane(1), "the from-frame's U plane"},
                {&from.plane(2), "the from-frame's V plane"},
                {&to.plane(0), "the to-frame's Y plane"},
                {&to.plane(1), "the to-frame's U plane"},
                {&to.plane(2), "the to-frame's V plane"},
                {&dstRecord.block(), "the destination's frame record"},
                {&fromRecord.block(), "the from-frame's frame record"},
                {&toRecord.block(), "the to-frame's frame record"},
                {&aliasRecord.block(), "the second record of the destination's planes"},
                {&params.block(), "the timing record"}};
    }
    // The buffers of these frames, and the destination of the other
    // frames of the geometry (whose last call may still have a thread of
    // the module writing it).
    void watch() const {
        clearWatchedBuffers();
        for (const auto &[block, label] : buffers()) watchBuffer(*block, label);
        if (other)
            for (int k = 0; k < 3; ++k) watchBuffer(other->dst.plane(k), kPlaneLabels[k][other->dstReturned ? 1 : 0]);
    }
    // The destination read-only from the end of a call until it is filled
    // again (watched under the name that says so), or writable.
    // (Named so before it is made read-only, so that a fault at once is
    // named right too.)
    void setDestinationReturned(bool returned) {
        if (returned == dstReturned) return;
        if (!returned) dst.makeWritable();
        dstReturned = returned;
        watch();
        if (returned) dst.makeReadOnly();
    }
    // The sources' row padding: their own pattern, or its complement.
    void setSourcePadding(bool other) {
        if (other == otherPadding) return;
        for (FencedPicture *source : {&from, &to}) {
            source->makeWritable();
            source->fillPadding(FillPattern{source == &from ? kFromSeed : kToSeed, other});
            source->makeReadOnly();
        }
        otherPadding = other;
    }

    FencedPicture dst;
    FencedPicture first, second;  // the samples of earlier renders, kept for later ones to be held against
    FencedPicture from, to;
    FencedRecord<TransFrame> dstRecord, fromRecord, toRecord;
    FencedRecord<TransFrame> aliasRecord;  // the destination's planes again, for a source passed as a record of its own
    FencedRecord<TransParams> params;
    bool dstReturned = false, otherPadding = false;
    const CaseFrames *other = nullptr;  // the frames of the other fence end, where there are
};

constexpr FillPattern kFirstFill{kDestinationSeed, false}, kSecondFill{kDestinationSeed, true};
constexpr uint8_t kCanary = 0x5D;

// A source plane or record whose bytes changed although its pages are
// read-only: a handler of the module caught the fault and opened them.
void findChangedReadOnly(const CaseFrames &frames, std::vector<std::string> &findings) {
    const struct {
        const FencedPicture *picture;
        uint32_t seed;
        const char *role;
    } sources[] = {{&frames.from, kFromSeed, "from-frame"}, {&frames.to, kToSeed, "to-frame"}};
    for (const auto &source : sources)
        for (int k = 0; k < 3; ++k) {
            const std::ptrdiff_t at = source.picture->firstNotFilled(
                k, FillPattern{source.seed}, FillPattern{source.seed, frames.otherPadding});
            if (at >= 0)
                findings.push_back(std::string("wrote into the ") + source.role + "'s " + guard::planeName(k) +
                                   " plane, which is read-only (byte " + std::to_string(at) +
                                   "; found after the call: a handler of the module caught the fault)");
        }
    const struct {
        const TransFrame *record;
        TransFrame expected;
        const char *label;
    } records[] = {{frames.dstRecord.get(), hostFrame(frames.dst), "the destination's frame record"},
                   {frames.fromRecord.get(), hostFrame(frames.from), "the from-frame's frame record"},
                   {frames.toRecord.get(), hostFrame(frames.to), "the to-frame's frame record"},
                   {frames.aliasRecord.get(), hostFrame(frames.dst), "the second record of the destination's planes"}};
    for (const auto &r : records)
        if (std::memcmp(r.record, &r.expected, sizeof(TransFrame)) != 0)
            findings.push_back(std::string("wrote into ") + r.label +
                               ", which is read-only (found after the call: a handler of the module caught the fault)");
}

// One render's inputs: the destination's fill (a render in place fills it
// with the source's bytes instead), the sources' padding (their own
// pattern, or with `otherPadding` its complement), and whether the bytes
// around every buffer hold a canary.
struct Render {
    FillPattern fill = kFirstFill;
    bool otherPadding = false;
    bool openFences = false;
};

// The records the module is handed for the case's destination.
struct CallRecords {
    TransFrame *dst, *from, *to;
};

CallRecords callRecords(const RenderCase &c, CaseFrames &frames) {
    TransFrame *dst = frames.dstRecord.get(), *alias = frames.aliasRecord.get();
    switch (c.layout.destination) {
    case CaseDestination::Separate: break;
    case CaseDestination::FromRecord: return {dst, dst, frames.toRecord.get()};
    case CaseDestination::FromPlanes: return {dst, alias, frames.toRecord.get()};
    case CaseDestination::ToRecord: return {dst, frames.fromRecord.get(), dst};
    case CaseDestination::ToPlanes: return {dst, frames.fromRecord.get(), alias};
    }
    return {dst, frames.fromRecord.get(), frames.toRecord.get()};
}

// The destination as the case's source, for a render in place: every byte
// the source holds, padding included.
void fillAsSource(const RenderCase &c, CaseFrames &frames) {
    const bool intoFrom =
        c.layout.destination == CaseDestination::FromRecord || c.layout.destination == CaseDestination::FromPlanes;
    const uint32_t seed = intoFrom ? kFromSeed : kToSeed;
    frames.dst.fill(FillPattern{seed});
    frames.dst.fillPadding(FillPattern{seed, frames.otherPadding});
}

// One render of the case on a fresh thread (a module may keep state per
// thread, as the random line transitions keep their generator: a fresh
// thread starts it afresh).  Adds what the call did wrong to `findings`.
// With `openFences`, the bytes around every buffer take a canary instead
// of faulting, so that a write there shows after the call even when a
// handler of the module, installed for that call alone, caught the fault;
// the sources and frame records are then compared too.
void renderOnce(const TransInfo &info, const RenderCase &c, CaseFrames &frames, const Render &render, bool inPlace,
                ChildChannel &channel, std::vector<std::string> &findings, bool &copiedPadding) {
    frames.setDestinationReturned(false);
    frames.setSourcePadding(render.otherPadding);
    if (inPlace)
        fillAsSource(c, frames);
    else
        frames.dst.fill(render.fill);
    if (render.openFences)
        for (const auto &[block, label] : frames.buffers()) block->openSurroundings(kCanary);
    TransParams *params = frames.params.get();
    std::memset(params->hostData, kHostDataPattern, sizeof params->hostData);
    params->duration = c.timing.duration;
    params->position = c.timing.position;
    TransInfo before;
    std::memcpy(&before, &info, sizeof before);
    const unsigned caughtBefore = caughtFaults();
    const CallRecords records =
        inPlace ? callRecords(c, frames)
                : CallRecords{frames.dstRecord.get(), frames.fromRecord.get(), frames.toRecord.get()};

    std::thread([&] {
        channel.callStarted();
        info.proc(records.dst, records.from, records.to, params);
        channel.callEnded();
    }).join();
    if (caughtFaults() != caughtBefore) findings.push_back({});  // sent as the call ended

    if (render.openFences)
        for (const auto &[block, label] : frames.buffers()) {
            const std::ptrdiff_t at = block->firstChangedAround(kCanary);
            block->closeSurroundings();
            if (at != 0)
                findings.push_back("wrote byte " + std::to_string(at > 0 ? at : -at) +
                                   (at > 0 ? " past the end of " : " before the start of ") + label +
                                   (block->inSlack(at)
                                        ? " (found after the call among the bytes around it)"
                                        : " (found after the call among the bytes around it: a handler of the "
                                          "module caught the fault)"));
        }
    frames.setDestinationReturned(true);
    // (After the first render a write into a source faulted at once, unless
    // the module caught it; the second makes the same write.)
    if (render.openFences) findChangedReadOnly(frames, findings);
    // (In place, the destination's padding is a source's, and whatever the
    // module writes there it writes into a source the host handed it.)
    const guard::PaddingCheck padding =
        inPlace ? guard::PaddingCheck{} : guard::checkPadding(frames.dst, render.fill, {&frames.from, &frames.to});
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

void keep(const FencedPicture &from, FencedPicture &into) {
    for (int k = 0; k < 3; ++k)
        if (from.plane(k).size()) std::memcpy(into.plane(k).data(), from.plane(k).data(), from.plane(k).size());
}

// Why samples differ, with its verb for one sample and for several.
struct Cause {
    const char *one, *several;
};
constexpr Cause kNotDeterministic{"differs between two calls with the same inputs and destination (not deterministic)",
                                  "differ between two calls with the same inputs and destination (not deterministic)"};
constexpr Cause kSourcePadding{"depends on the row padding of the sources (bytes outside the samples)",
                               "depend on the row padding of the sources (bytes outside the samples)"};
constexpr Cause kOldDestination{"depends on what the destination held before",
                                "depend on what the destination held before"};
constexpr Cause kInPlace{"differs from what a separate destination gets", "differ from what a separate destination gets"};
constexpr Cause kUnaligned{"differs from what planes at the start of a 64-byte line get",
                           "differ from what planes at the start of a 64-byte line get"};

// The samples that differ between two renders, plane by plane: "gave 9
// samples of the destination's Y plane that <cause>, first at row 0,
// column 16".  With `unwritten`, samples that held each render's fill are
// "left ... unwritten" instead.
std::string differenceText(const FencedPicture &a, const FillPattern &aFill, const FencedPicture &b,
                           const FillPattern &bFill, const Cause &cause, bool unwritten) {
    std::string text;
    for (int k = 0; k < 3; ++k) {
        const guard::SampleDifference d = guard::compareSamples(a, aFill, b, bFill, k);
        if (d.count == 0) continue;
        const bool left = unwritten && d.bothFills;
        text += (text.empty() ? "" : "; ") + std::string(left ? "left " : "gave ") +
                hostkit::countedText(d.count, "sample") + " of the destination's " + guard::planeName(k) + " plane " +
                (left ? std::string("unwritten") : std::string("that ") + (d.count == 1 ? cause.one : cause.several)) +
                ", first at row " +
                std::to_string(d.row) + ", column " + std::to_string(d.column);
    }
    return text;
}

// What differs between the first render (fill A, padding P1) and the
// second (fill B, padding P2), traced by more renders: B with P2 again
// (the same inputs: a difference is the module's own), then B with P1
// (the padding alone differs from the second, the fill alone from the
// first) and that once more, so that a module that is not deterministic
// is not taken for one that reads the padding or the destination.
std::string outputFinding(const TransInfo &info, const RenderCase &c, CaseFrames &f, ChildChannel &channel,
                          std::vector<std::string> &findings, bool &copiedPadding) {
    if (differenceText(f.first, kFirstFill, f.dst, kSecondFill, kOldDestination, false).empty()) return {};
    const auto sameAgain = [&](const Render &render, std::string &differs) {
        keep(f.dst, f.second);
        renderOnce(info, c, f, render, false, channel, findings, copiedPadding);
        if (findings.empty()) differs = differenceText(f.second, render.fill, f.dst, render.fill, kNotDeterministic, false);
        return findings.empty() && differs.empty();
    };
    std::string differs;
    if (!sameAgain({kSecondFill, true, false}, differs)) return differs;
    renderOnce(info, c, f, {kSecondFill, false, false}, false, channel, findings, copiedPadding);
    if (!findings.empty()) return {};
    std::string text = differenceText(f.second, kSecondFill, f.dst, kSecondFill, kSourcePadding, false);
    const std::string destination = differenceText(f.first, kFirstFill, f.dst, kSecondFill, kOldDestination, true);
    if (!destination.empty()) text += (text.empty() ? "" : "; ") + destination;
    if (!sameAgain({kSecondFill, false, false}, differs)) return differs;
    return text;
}

// The first sample of the first render that lies outside the span of the
// two sources' samples at its place: neither source, nor any blend of the
// two with a weight from 0 to all of one (empty when there is none).
std::string outsideTheSpan(const CaseFrames &f) {
    const guard::PictureShape &shape = f.first.shape();
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(shape.pitch(k));
        const std::size_t rows = static_cast<std::size_t>(shape.rows(k)),
                          perRow = static_cast<std::size_t>(shape.samplesPerRow(k));
        const uint8_t *p = f.first.plane(k).data(), *a = f.from.plane(k).data(), *b = f.to.plane(k).data();
        for (std::size_t row = 0; row < rows; ++row)
            // Eight samples at a time, copied out of the pictures: one
            // check per eight bytes in a sanitized build.
            for (std::size_t column = 0; column < perRow; column += 8) {
                const std::size_t i = row * pitch + column, n = std::min<std::size_t>(8, perRow - column);
                uint8_t ps[8], as[8], bs[8];
                std::copy(p + i, p + i + n, ps);
                std::copy(a + i, a + i + n, as);
                std::copy(b + i, b + i + n, bs);
                for (std::size_t j = 0; j < n; ++j) {
                    if (ps[j] >= std::min(as[j], bs[j]) && ps[j] <= std::max(as[j], bs[j])) continue;
                    return std::string("the destination's ") + guard::planeName(k) + " plane holds " +
                           std::to_string(ps[j]) + " at row " + std::to_string(row) + ", column " +
                           std::to_string(column + j) + " (the from-frame " + std::to_string(as[j]) +
                           ", the to-frame " + std::to_string(bs[j]) + ")";
                }
            }
    }
    return {};
}

}  // namespace

void runRenderChecks(const TransInfo &info, const std::string &name, int firstCase, bool thenDeterminism,
                     ChildChannel &channel) {
    bool contractFinding = false, copiedPadding = false;
    std::unique_ptr<CaseFrames> frames[2];  // by the end on the fence
    int framesGeometry = -1;
    // The aligned render an alignment case is held against, one per
    // geometry and timing.
    std::unique_ptr<CaseFrames> aligned;
    RenderCase alignedCase{};
    // Whether a picture within the transition held a sample outside the
    // span of the two sources at its place: the transition moves samples
    // (as a slide does), so its pictures outside the transition's timings
    // cannot be held to that span either.
    bool movesSamples = false;
    ListedFindings output(name, kListedOutputCases, true, [&](CheckStatus status, const std::string &text) {
        channel.result(status, CheckSection::Output, text);
    });
    int outputChecked = 0;
    for (int index = firstCase; index < renderCaseCount(); ++index) {
        const RenderCase c = renderCase(index);
        if (c.geometryIndex != framesGeometry) {
            clearWatchedBuffers();
            frames[0].reset();
            frames[1].reset();
            framesGeometry = c.geometryIndex;
        }
        std::unique_ptr<CaseFrames> &slot = frames[c.layout.fencedEnd == FencedEnd::End ? 0 : 1];
        if (!slot) slot = std::make_unique<CaseFrames>(c);
        CaseFrames &f = *slot;
        f.other = frames[0].get() == &f ? frames[1].get() : frames[0].get();
        channel.step(index, CheckSection::Safety, describe(c));
        f.watch();
        std::vector<std::string> findings;
        renderOnce(info, c, f, {kFirstFill, false, false}, false, channel, findings, copiedPadding);
        keep(f.dst, f.first);
        // The further renders only when the first gave no finding: their
        // findings would be the same ones.
        if (findings.empty()) {
            std::string finding;
            if (c.layout.destination != CaseDestination::Separate) {
                renderOnce(info, c, f, {kFirstFill, false, true}, true, channel, findings, copiedPadding);
                if (findings.empty())
                    finding = differenceText(f.first, kFirstFill, f.dst, kFirstFill, kInPlace, false);
            } else if (c.layout.startOffsets) {
                if (!aligned || std::memcmp(&alignedCase.geometry, &c.geometry, sizeof c.geometry) != 0 ||
                    std::memcmp(&alignedCase.timing, &c.timing, sizeof c.timing) != 0) {
                    alignedCase = c;
                    alignedCase.layout = CaseLayout{};
                    aligned.reset();
                    aligned = std::make_unique<CaseFrames>(alignedCase);
                    aligned->watch();
                    std::vector<std::string> ignored;  // the aligned cases report their own
                    renderOnce(info, alignedCase, *aligned, {kFirstFill, false, false}, false, channel, ignored,
                               copiedPadding);
                    keep(aligned->dst, aligned->first);
                    f.watch();
                }
                finding = differenceText(aligned->first, kFirstFill, f.first, kFirstFill, kUnaligned, false);
            } else {
                renderOnce(info, c, f, {kSecondFill, true, true}, false, channel, findings, copiedPadding);
                if (findings.empty()) finding = outputFinding(info, c, f, channel, findings, copiedPadding);
                // (The 8K pictures are judged by the smaller ones: their scan
                // would cost more than their render.)
                const bool scanned = int64_t{c.geometry.width} * c.geometry.height <= 1920 * 1080;
                if (findings.empty() && finding.empty() && !movesSamples && scanned) {
                    const bool within = withinContract(c);
                    if (within || outsideTheTransition(c.timing)) {
                        const std::string outside = outsideTheSpan(f);
                        if (within)
                            movesSamples = !outside.empty();
                        else if (!outside.empty())
                            finding = "gave a picture that is neither source nor a blend of the two: " + outside;
                    }
                }
            }
            if (findings.empty()) {
                ++outputChecked;
                if (!finding.empty())
                    output.add(withinContract(c) ? CheckStatus::Fail : CheckStatus::Warn, c.geometryIndex,
                               name + ", " + describe(c) + ": " + finding);
            }
        }
        for (const std::string &finding : findings)
            if (!finding.empty()) channel.finding(finding);
        if (!findings.empty() && withinContract(c)) contractFinding = true;
        reportHostState(channel, name);
    }
    clearWatchedBuffers();
    output.finish();
    if (outputChecked && output.failed() == 0)
        channel.result(CheckStatus::Pass, CheckSection::Output,
                       name + ": " + hostkit::countedText(outputChecked, "case") +
                           (firstCase ? " (from case " + std::to_string(firstCase) + " on)" : "") +
                           " rendered on destinations filled with complementary patterns, from sources with other "
                           "row padding, into a source and with planes at any offset give the same samples: every "
                           "sample written, none taken from the destination or the padding" +
                           (output.count() ? "; out-of-contract cases as warned" : ""));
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
                       name + ": " + hostkit::countedText(watchedCalls(), "call") + ", each leaving " + kWatchedHostState +
                           " as it found them");
}

}  // namespace checker
