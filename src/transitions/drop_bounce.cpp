// "Drop_bounce": the to-frame drops in from above over a still from-frame,
// its lowest visible row blended half and half with the from-frame.
#include <cstring>
#include <initializer_list>

#include "curves/curves.h"
#include "kernels/row_kernels.h"
#include "trace/trace.h"
#include "common/frame_access.h"
#include "transitions/renderers.h"
#include "common/numeric.h"

namespace fadetype {
namespace {

// The seam's weights: together 255, the extra level on the to-frame's
// side; the cross-dissolve row's limit to 255 never applies to them.
constexpr FadeWeights kSeamWeights{127, 128};

void copyRow(uint8_t *dst, const uint8_t *src, int32_t count) {
    std::memcpy(dst, src, static_cast<std::size_t>(count));
}

}  // namespace

void FADETYPE_CALL DropBounceProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    params->position = BounceEase(params->position, params->duration);
    DropSlideProc(dst, from, to, params);
}

void FADETYPE_CALL DropSlideProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const Geometry g(*dst);
    // A quotient outside the int range saturates and NaN counts 0; the
    // count is traced as converted, before it is limited.
    const int32_t counted =
        truncateSaturated((static_cast<double>(g.height) * params->position) / params->duration + 0.5);
    TraceOut(u"pos = %d, height = %d\r\n", counted, g.height);
    // Rows of the to-frame, the seam included; none at all for a count of 0
    // or less.
    int32_t rows = counted > g.height ? g.height : counted;
    if (rows < 0) rows = 0;
    if (g.width <= 0) return;

    const FadeRowFn fadeRow = activeKernels().fadeRow;
    const int32_t chromaCount = g.chromaWidth();
    const int32_t lastRow = g.height - 1;
    // With an odd height and an even count no slid or still row writes the
    // chroma of the seam's block: the seam row writes it, blended as well.
    const bool seamOwnsItsChroma = (g.height & 1) != 0;
    const auto luma = [&](const TransFrame &frame, int32_t row) { return rowOf(frame.planeY, row, g.pitchY); };
    const auto chroma = [&](const TransFrame &frame, Plane plane, int32_t row) {
        return rowOf(planeOf(frame, plane), row, g.pitchUV);
    };

    for (int32_t i = 0; i < g.height; ++i) {
        if (i < rows - 1) {
            const int32_t source = g.height - rows + i;
            copyRow(luma(*dst, i), luma(*to, source), g.width);
            if ((source & 1) == 0)
                for (Plane p : {Plane::U, Plane::V})
                    copyRow(chroma(*dst, p, i / 2), chroma(*to, p, source / 2), chromaCount);
        } else if (i == rows - 1) {
            fadeRow(luma(*dst, i), luma(*from, i), luma(*to, lastRow), static_cast<std::size_t>(g.width),
                    kSeamWeights);
            if ((i & 1) == 0 || seamOwnsItsChroma)
                for (Plane p : {Plane::U, Plane::V})
                    fadeRow(chroma(*dst, p, i / 2), chroma(*from, p, i / 2), chroma(*to, p, lastRow / 2),
                            static_cast<std::size_t>(chromaCount), kSeamWeights);
        } else {
            copyRow(luma(*dst, i), luma(*from, i), g.width);
            if ((i & 1) == 0)
                for (Plane p : {Plane::U, Plane::V})
                    copyRow(chroma(*dst, p, i / 2), chroma(*from, p, i / 2), chromaCount);
        }
    }
}

}  // namespace fadetype
