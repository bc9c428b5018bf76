// The AVX2 kernels: the entries of the table's AVX2 row (x86_dispatch.cpp),
// each writing what the scalar kernel of its type writes.  Their files are
// built for AVX2 (the target fadetype_kernels_avx2) and run only where the
// dispatch has found it.  A line row under a weight of 0 or 255 reads only
// the frame it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/fade_row.h"
#include "kernels/wave_job.h"

namespace fadetype {

void fadeRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, FadeWeights w);
void lineRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count, uint8_t weight);
void maskedLumaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                       const uint8_t *mask);
void maskedChromaRowAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, std::size_t count,
                         const uint8_t *mask);
WaveLanes waveRowsAvx2(const WaveJob &job);

// The segment blends of the walk, as waveForwardSse2 and waveBackwardSse2.
void waveForwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);
void waveBackwardAvx2(uint8_t *dst, const uint8_t *from, const uint8_t *to, const uint8_t *weights, int32_t count);

}  // namespace fadetype
