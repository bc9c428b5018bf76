// "H_random_line" and "V_random_line": every line (a row, or a column)
// shows the from-frame or the to-frame whole, chosen by a fresh draw of
// the thread's generator against a threshold that follows the eased
// position.
#include "transitions/random_line.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "curves/curves.h"
#include "kernels/row_kernels.h"
#include "common/frame_access.h"
#include "transitions/next_random.h"
#include "transitions/renderers.h"
#include "common/numeric.h"

namespace fadetype {
namespace {

constexpr uint8_t kFromWeight = 255;
constexpr uint8_t kToWeight = 0;

std::atomic<bool> wideMasksDenied{false};

// Replaces `position` by the eased position, before anything else.
double easePositionInPlace(TransParams &params) {
    const double duration = params.duration;
    const double eased = CubicEase(SineEase(params.position, duration), duration);
    params.position = eased;
    return eased;
}

// The from-frame's samples, row ends left alone, through the line row at
// the from-frame's weight.
void copyFromSamples(const TransFrame &dst, const TransFrame &from, const TransFrame &to) {
    const LineRowFn lineRow = activeKernels().lineRow;
    walkPlanesByRow(dst, from, to, [&](int32_t, Plane, const RowTriple &row, int32_t count) {
        lineRow(row.dst, row.from, row.to, static_cast<std::size_t>(count), kFromWeight);
    });
}

void drawMask(uint8_t *mask, int32_t count, int32_t threshold) {
    for (int32_t j = 0; j < count; ++j) mask[j] = lineWeight(NextRandom(), threshold);
}

// Writes luma columns first .. first + count - 1 (first even) of every
// row, and the chroma columns that follow them, under `mask`.
void renderColumns(const TransFrame &dst, const TransFrame &from, const TransFrame &to, int32_t first,
                   int32_t count, const uint8_t *mask) {
    const std::size_t lumaCount = static_cast<std::size_t>(count);
    const std::size_t chromaCount = static_cast<std::size_t>(count / 2 + (count & 1));
    const int32_t chromaFirst = first / 2;
    const RowKernels &kernels = activeKernels();
    walkPlanesByRow(dst, from, to, [&](int32_t, Plane plane, const RowTriple &row, int32_t) {
        if (plane == Plane::Y)
            kernels.maskedLumaRow(row.dst + first, row.from + first, row.to + first, lumaCount, mask);
        else
            kernels.maskedChromaRow(row.dst + chromaFirst, row.from + chromaFirst, row.to + chromaFirst,
                                  chromaCount, mask);
    });
}

struct FreeMask {
    void operator()(uint8_t *mask) const { std::free(mask); }
};
using WideMask = std::unique_ptr<uint8_t[], FreeMask>;

// malloc rather than operator new: a failure is a null result, and the
// module needs none of the runtime's exception support.
WideMask wideMask(int32_t count) {
    if (wideMasksDenied.load(std::memory_order_relaxed)) return nullptr;
    return WideMask(static_cast<uint8_t *>(std::malloc(static_cast<std::size_t>(count))));
}

}  // namespace

int32_t lineThreshold(double eased, double duration) {
    const double scaled = (1000.0 * eased) / duration + 0.5;
    return scaled != scaled ? -1 : truncateSaturated(scaled);
}

uint8_t lineWeight(int32_t draw, int32_t threshold) {
    const int32_t scaled = truncateSaturated((draw / 32767.0) * 1000.0 + 0.5);
    return scaled > threshold ? kFromWeight : kToWeight;
}

namespace {

// The steps both dissolves begin with: the eased position replaces
// `position`; at an eased position of exactly 0 the from-frame is copied
// and no draw is made (no threshold); otherwise the call's threshold.
std::optional<int32_t> startRandomLines(const TransFrame &dst, const TransFrame &from, const TransFrame &to,
                                        TransParams &params) {
    const double eased = easePositionInPlace(params);
    if (eased == 0.0) {
        copyFromSamples(dst, from, to);
        return std::nullopt;
    }
    return lineThreshold(eased, params.duration);
}

}  // namespace

void denyWideColumnMasks(bool deny) { wideMasksDenied.store(deny, std::memory_order_relaxed); }

void FADETYPE_CALL HRandomLineProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const std::optional<int32_t> threshold = startRandomLines(*dst, *from, *to, *params);
    if (!threshold) return;
    const Geometry g(*dst);
    if (g.width <= 0) {
        // No samples, but every row still takes its draw.
        if (g.height > 0) skipRandomDraws(static_cast<uint32_t>(g.height));
        return;
    }
    uint8_t weight = kFromWeight;
    const LineRowFn lineRow = activeKernels().lineRow;
    walkPlanesByRow(*dst, *from, *to, [&](int32_t, Plane plane, const RowTriple &row, int32_t count) {
        if (plane == Plane::Y) weight = lineWeight(NextRandom(), *threshold);
        lineRow(row.dst, row.from, row.to, static_cast<std::size_t>(count), weight);
    });
}

// One draw per byte of a luma row (pitchY), or per column when the pitch
// is below the width, in column order.  The draws beyond the last column
// only advance the generator, so they are skipped rather than made.  A
// mask wider than the stack buffer that the free store cannot hold is
// drawn band by band: the same draws in the same order give the same
// weights to the same columns, so the picture and the generator's final
// state do not depend on where the mask lives.
void FADETYPE_CALL VRandomLineProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const std::optional<int32_t> threshold = startRandomLines(*dst, *from, *to, *params);
    if (!threshold) return;
    const Geometry g(*dst);
    const int32_t columns = std::max(g.width, 0);
    const uint32_t unusedDraws = static_cast<uint32_t>(std::max(g.pitchY, columns) - columns);
    if (columns > kStackMaskColumns) {
        if (const WideMask mask = wideMask(columns)) {
            drawMask(mask.get(), columns, *threshold);
            renderColumns(*dst, *from, *to, 0, columns, mask.get());
            skipRandomDraws(unusedDraws);
            return;
        }
    }
    uint8_t band[kStackMaskColumns];
    for (int32_t first = 0; first < columns; first += kStackMaskColumns) {
        const int32_t count = std::min(kStackMaskColumns, columns - first);
        drawMask(band, count, *threshold);
        renderColumns(*dst, *from, *to, first, count, band);
    }
    skipRandomDraws(unusedDraws);
}

}  // namespace fadetype
