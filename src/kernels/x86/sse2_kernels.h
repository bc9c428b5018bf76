// The SSE2 kernels, the x86 baseline: the entries of the table's SSE2 row
// (x86_dispatch.cpp), each writing what the scalar kernel of its type
// writes.  A line row under a weight of 0 or 255 reads only the frame it
// shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/fade_row.h"
#include "kernels/wave_job.h"

namespace fadetype {

void fadeRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w);
void lineRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight);
void maskedLumaRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                       const uint8_t *mask);
void maskedChromaRowSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask);
WaveLanes waveRowsSse2(const WaveJob &job);

// The walk's blend of a row segment, (w * from + (255 - w) * to) / 255 per
// sample, with sample i weighted by weights[i] (forward) or weights[-i]
// (backward).  Reached from the tests, which check it on every sample pair
// and weight.
void waveForwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);
void waveBackwardSse2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);

}  // namespace fadetype
