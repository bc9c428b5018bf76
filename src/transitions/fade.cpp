// "Fade": a linear cross-dissolve with two independently rounded weights.
#include "kernels/row_kernels.h"
#include "common/frame_access.h"
#include "transitions/renderers.h"
#include "common/numeric.h"

namespace fadetype {

void FADETYPE_CALL FadeProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const double duration = params->duration;
    const double position = params->position;
    // A timing without a defined weight (0 / 0, inf / inf, NaN) shows the
    // from-frame: the from-weight that is not a number stands for 255.
    const double fromValue = ((duration - position) * 255.0) / duration + 0.5;
    const FadeWeights weights{fromValue != fromValue ? 255 : truncateWeight(fromValue),
                              truncateWeight((position * 255.0) / duration + 0.5)};
    const FadeRowFn fadeRow = activeKernels().fadeRow;
    walkPlanesByRow(*dst, *from, *to, [&](int32_t, Plane, const RowTriple &row, int32_t count) {
        fadeRow(row.dst, row.from, row.to, static_cast<std::size_t>(count), weights);
    });
}

}  // namespace fadetype
