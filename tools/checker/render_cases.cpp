#include "checker/render_cases.h"

#include <cmath>
#include <limits>
#include <vector>

#include "checker/number_text.h"

namespace checker {
namespace {

using guard::FencedEnd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kDuration = 25;

// Every size at every timing.  Within the contract first, then zero sizes
// (a host may pass an empty picture), then negative sizes.  The first is
// large enough for a transition that moves samples to show it within the
// transition's timings, before any timing outside them is judged.
constexpr CaseGeometry kGeometries[] = {
    {64, 48, 80, 48},  {1, 1, 1, 1},       {2, 2, 2, 1},          {3, 3, 3, 2},           {17, 9, 17, 9},
    {17, 9, 32, 16},   {1, 31, 1, 1},      {33, 1, 33, 17},       {1281, 721, 1344, 704}, {1920, 1080, 1920, 960},
    {0, 0, 0, 0},      {0, 16, 16, 8},     {16, 0, 16, 8},        {-1, 16, 16, 8},        {16, -1, 16, 8},
    {-16, -16, 16, 8},
};

constexpr CaseTiming kStart{"start", kDuration, 0}, kMid{"mid", kDuration, kDuration / 2},
    kEnd{"end", kDuration, kDuration};

// Transitions of one, two and three frames beside the special timings: a
// host counts its durations in frames, and 1 is one of them.
constexpr CaseTiming kTimings[] = {
    kStart,
    kMid,
    kEnd,
    {"1 frame at its start", 1, 0},
    {"1 frame at its end", 1, 1},
    {"2 frames at 1", 2, 1},
    {"3 frames at 2", 3, 2},
    {"before the start", kDuration, -5},
    {"beyond the end", kDuration, 2 * kDuration},
    {"duration 0 at 0", 0, 0},
    {"duration 0 at 12.5", 0, kDuration / 2},
    {"negative duration", -kDuration, kDuration / 2},
    {"NaN position", kDuration, kNaN},
    {"+infinite position", kDuration, kInfinity},
    {"-infinite position", kDuration, -kInfinity},
    {"NaN duration", kNaN, kDuration / 2},
    {"infinite duration", kInfinity, kDuration / 2},
};

// Pictures beyond 1920 wide: 8K, and one very wide and very short.  Each
// plane of 8K holds 33 MB, so these take two timings and one fence end.
constexpr CaseGeometry kLargeGeometries[] = {{7680, 4320, 7680, 3840}, {8192, 2, 8192, 4096}};
constexpr CaseTiming kLargeTimings[] = {kMid, kEnd};

// A destination that is one of the sources, against a separate one.
constexpr CaseGeometry kInPlaceGeometries[] = {{17, 9, 32, 16}, {64, 48, 80, 48}, {1281, 721, 1344, 704}};
constexpr CaseTiming kInPlaceTimings[] = {kMid, {"3 frames at 2", 3, 2}};
constexpr CaseDestination kInPlaceDestinations[] = {CaseDestination::FromRecord, CaseDestination::FromPlanes,
                                                    CaseDestination::ToRecord, CaseDestination::ToPlanes};

// Plane starts at every offset within a 64-byte line, with a luma pitch
// that is a multiple of 64, one of 16 but not 64, and one of neither.
constexpr CaseGeometry kAlignmentGeometries[] = {{100, 6, 128, 64}, {100, 6, 112, 56}, {100, 6, 101, 51}};
constexpr int kLine = 64;

struct Table {
    std::vector<RenderCase> cases;
    int grid = 0, large = 0, inPlace = 0, alignment = 0;

    void add(int geometryIndex, const CaseGeometry &g, const CaseTiming &t, const CaseLayout &layout) {
        cases.push_back({static_cast<int>(cases.size()), geometryIndex, g, t, layout});
    }

    Table() {
        int geometryIndex = 0;
        for (const CaseGeometry &g : kGeometries) {
            for (std::size_t t = 0; t < std::size(kTimings); ++t) {
                CaseLayout layout;
                // Half the cases with the buffers' ends on the fence, half their starts.
                layout.fencedEnd = t % 2 == 0 ? FencedEnd::End : FencedEnd::Start;
                add(geometryIndex, g, kTimings[t], layout);
            }
            ++geometryIndex;
        }
        grid = static_cast<int>(cases.size());
        for (const CaseGeometry &g : kLargeGeometries) {
            for (const CaseTiming &t : kLargeTimings) add(geometryIndex, g, t, {});
            ++geometryIndex;
        }
        large = static_cast<int>(cases.size()) - grid;
        for (const CaseGeometry &g : kInPlaceGeometries) {
            for (const CaseTiming &t : kInPlaceTimings)
                for (const CaseDestination d : kInPlaceDestinations) {
                    CaseLayout layout;
                    layout.destination = d;
                    add(geometryIndex, g, t, layout);
                }
            ++geometryIndex;
        }
        inPlace = static_cast<int>(cases.size()) - grid - large;
        for (const CaseGeometry &g : kAlignmentGeometries)
            for (int k = 0; k < kLine; ++k) {
                CaseLayout layout;
                layout.fencedEnd = FencedEnd::Start;
                layout.startOffsets = true;
                layout.dstOffset = k;
                layout.fromOffset = (k + 1) % kLine;
                layout.toOffset = (k + 2) % kLine;
                add(geometryIndex++, g, kMid, layout);
            }
        alignment = static_cast<int>(cases.size()) - grid - large - inPlace;
    }
};

const Table &table() {
    static const Table t;
    return t;
}

const char *destinationText(CaseDestination d) {
    switch (d) {
    case CaseDestination::Separate: return "";
    case CaseDestination::FromRecord: return ", into the from-frame (the same record)";
    case CaseDestination::FromPlanes: return ", into the from-frame (a record with its plane pointers)";
    case CaseDestination::ToRecord: return ", into the to-frame (the same record)";
    case CaseDestination::ToPlanes: return ", into the to-frame (a record with its plane pointers)";
    }
    return "";
}

}  // namespace

int renderCaseCount() { return static_cast<int>(table().cases.size()); }

RenderCase renderCase(int index) { return table().cases[static_cast<std::size_t>(index)]; }

bool withinContract(const RenderCase &c) {
    const CaseGeometry &g = c.geometry;
    const CaseTiming &t = c.timing;
    const bool sizes = g.width >= 0 && g.height >= 0 && g.pitchY >= g.width && g.pitchUV >= (g.width + 1) / 2;
    const bool timing = std::isfinite(t.duration) && t.duration > 0 && std::isfinite(t.position) && t.position >= 0 &&
                        t.position <= t.duration;
    return sizes && timing;
}

bool outsideTheTransition(const CaseTiming &t) {
    return std::isfinite(t.duration) && t.duration > 0 && !(t.position >= 0 && t.position <= t.duration);
}

std::string describe(const RenderCase &c) {
    const CaseGeometry &g = c.geometry;
    std::string text = std::to_string(g.width) + "x" + std::to_string(g.height) + " (pitches " +
                       std::to_string(g.pitchY) + "/" + std::to_string(g.pitchUV) + ") at " + c.timing.label + " (" +
                       shortestText(c.timing.position) + " of " + shortestText(c.timing.duration) + ")" +
                       destinationText(c.layout.destination);
    if (c.layout.startOffsets)
        text += ", planes at bytes " + std::to_string(c.layout.dstOffset) + "/" + std::to_string(c.layout.fromOffset) +
                "/" + std::to_string(c.layout.toOffset) + " of a 64-byte line (destination/from/to)";
    return text;
}

std::string caseTableSummary() {
    const Table &t = table();
    return std::to_string(t.cases.size()) + " cases (" + std::to_string(std::size(kGeometries)) + " sizes x " +
           std::to_string(std::size(kTimings)) + " timings, " + std::to_string(t.large) + " at 8K and 8192x2, " +
           std::to_string(t.inPlace) + " into a source, " + std::to_string(t.alignment) +
           " with plane starts at every offset of a 64-byte line)";
}

}  // namespace checker
