// The one dispatch point: a table of kernels per instruction-set level.
// Every entry of every level writes the same bytes as the scalar entry.
#pragma once

#include "kernels/fade_row.h"
#include "kernels/line_row.h"
#include "kernels/simd_level.h"
#include "kernels/wave_job.h"

namespace fadetype {

struct RowKernels {
    SimdLevel level;
    FadeRowFn fadeRow;
    LineRowFn lineRow;
    MaskedRowFn maskedLumaRow;
    MaskedRowFn maskedChromaRow;
    // The row walk of the "Wave" disc; none at the scalar level, whose
    // renders take the scalar disc (kernels/wave_disc.h).
    WaveRowsFn waveRows;
};

// The table of one level; `level` must be one this machine runs.
const RowKernels &kernelsFor(SimdLevel level);

// The table of the active level, chosen on first use.
const RowKernels &activeKernels();

}  // namespace fadetype
