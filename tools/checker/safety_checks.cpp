// Render safety: every case of the table on frames and records fenced by
// guard pages.  A byte read or written outside a plane, or written into a
// source or a frame record, faults at once (the fault trap names it); row
// padding of the destination (which may take the sources' bytes only), the
// host part of the timing record, `duration` and the descriptor are
// compared after the call.
#include <cstring>
#include <memory>
#include <vector>

#include "checker/fault_trap.h"
#include "checker/fenced_picture.h"
#include "checker/render_checks.h"

namespace transhost {
namespace {

constexpr uint32_t kFromSeed = 1, kToSeed = 2, kDestinationSeed = 3;
constexpr uint8_t kHostDataPattern = 0xC3;

// The pictures and timing record of one geometry with one flush.
struct CaseFrames {
    CaseFrames(const CaseGeometry &geometry, Flush flush)
        : dst(geometry, flush, "destination"),
          from(geometry, flush, "from-frame"),
          to(geometry, flush, "to-frame"),
          params(sizeof(TransParams), flush) {
        from.fill(kFromSeed);
        to.fill(kToSeed);
        from.makeReadOnly();
        to.makeReadOnly();
    }
    void watch() const {
        dst.watch();
        from.watch();
        to.watch();
        watchBuffer(params, "the timing record");
    }

    FencedPicture dst, from, to;
    GuardedBlock params;
};

// Sends a P message for each finding; returns whether there was one.
// Sets `copiedPadding` when the destination's padding took a source's bytes.
bool runCase(const TransInfo &info, const RenderCase &c, CaseFrames &frames, ChildChannel &channel,
             bool &copiedPadding) {
    clearWatchedBuffers();
    frames.watch();
    frames.dst.fill(kDestinationSeed);
    auto *params = reinterpret_cast<TransParams *>(frames.params.data());
    std::memset(params->hostData, kHostDataPattern, sizeof params->hostData);
    params->duration = c.timing.duration;
    params->position = c.timing.position;
    TransInfo before;
    std::memcpy(&before, &info, sizeof before);

    info.proc(frames.dst.record(), frames.from.record(), frames.to.record(), params);

    std::vector<std::string> findings;
    const FencedPicture::PaddingCheck padding = frames.dst.checkPadding(kDestinationSeed, frames.from, frames.to);
    if (!padding.foreignWrite.empty()) findings.push_back(padding.foreignWrite);
    copiedPadding = copiedPadding || padding.copiedFromSource;
    for (std::size_t i = 0; i < sizeof params->hostData; ++i)
        if (params->hostData[i] != kHostDataPattern) {
            findings.push_back("wrote byte " + std::to_string(i) + " of the timing record's host part");
            break;
        }
    if (std::memcmp(&params->duration, &c.timing.duration, sizeof(double)) != 0) findings.push_back("changed `duration`");
    if (std::memcmp(&before, &info, sizeof before) != 0) findings.push_back("changed its descriptor");
    for (const std::string &finding : findings) channel.finding(finding);
    return !findings.empty();
}

}  // namespace

void runRenderChecks(const TransInfo &info, const std::string &name, int firstCase, bool thenDeterminism,
                     ChildChannel &channel) {
    bool contractFinding = false, copiedPadding = false;
    std::unique_ptr<CaseFrames> frames[2];
    int framesGeometry = -1;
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
        if (runCase(info, c, *frames[c.timingIndex % 2], channel, copiedPadding) && withinContract(c))
            contractFinding = true;
    }
    clearWatchedBuffers();
    if (copiedPadding)
        channel.result(CheckStatus::Info, CheckSection::Safety,
                       name + ": copies whole planes, so row padding of the destination takes the sources' bytes "
                              "(the frame layout allows it)");
    if (thenDeterminism && !contractFinding) runDeterminismChecks(info, name, channel);
}

}  // namespace transhost
