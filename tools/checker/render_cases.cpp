#include "checker/render_cases.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace checker {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kDuration = 25;

// Within the contract first, then zero sizes (a host may pass an empty
// picture), then negative sizes.
constexpr CaseGeometry kGeometries[] = {
    {1, 1, 1, 1},      {2, 2, 2, 1},       {3, 3, 3, 2},          {17, 9, 17, 9},         {17, 9, 32, 16},
    {1, 31, 1, 1},     {33, 1, 33, 17},    {64, 48, 80, 48},      {1281, 721, 1344, 704}, {1920, 1080, 1920, 960},
    {0, 0, 0, 0},      {0, 16, 16, 8},     {16, 0, 16, 8},        {-1, 16, 16, 8},        {16, -1, 16, 8},
    {-16, -16, 16, 8},
};

constexpr CaseTiming kTimings[] = {
    {"start", kDuration, 0},
    {"mid", kDuration, kDuration / 2},
    {"end", kDuration, kDuration},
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

}  // namespace

int geometryCount() { return static_cast<int>(std::size(kGeometries)); }
int timingCount() { return static_cast<int>(std::size(kTimings)); }

RenderCase renderCase(int index) {
    const int g = index / timingCount(), t = index % timingCount();
    return {index, g, t, kGeometries[g], kTimings[t]};
}

bool withinContract(const RenderCase &c) {
    const CaseGeometry &g = c.geometry;
    const CaseTiming &t = c.timing;
    const bool sizes = g.width >= 0 && g.height >= 0 && g.pitchY >= g.width && g.pitchUV >= (g.width + 1) / 2;
    const bool timing = std::isfinite(t.duration) && t.duration > 0 && std::isfinite(t.position) && t.position >= 0 &&
                        t.position <= t.duration;
    return sizes && timing;
}

std::string describe(const RenderCase &c) {
    char text[160];
    std::snprintf(text, sizeof text, "%dx%d (pitches %d/%d) at %s (%g of %g)", c.geometry.width, c.geometry.height,
                  c.geometry.pitchY, c.geometry.pitchUV, c.timing.label, c.timing.position, c.timing.duration);
    return text;
}

}  // namespace checker
