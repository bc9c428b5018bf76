// Internals of "Wave" that the tests reach.
#pragma once

#include <fadetype/fadetype.h>

#include "kernels/wave_job.h"

namespace fadetype {

// How a render call drew its picture: a copy of the from-frame alone (an
// empty picture, disc or walk), the row walk of the active level, or the
// scalar disc (the scalar level, or a call the row walk does not take).
enum class WavePath { CopyOnly, RowWalk, ScalarDisc };

// WaveProc's render, telling which way it went; after a row walk, `lanes`
// (unless null) tells which lanes computed its weights.
WavePath renderWave(const TransFrame &dst, const TransFrame &from, const TransFrame &to, const TransParams &params,
                    WaveLanes *lanes = nullptr);

}  // namespace fadetype
