// The instruction-set levels the row kernels come in, and which one the
// render calls use.  SSE2 is the baseline of every target; AVX2 is taken
// when the processor and the operating system both support it.
#pragma once

namespace fadetype {

enum class SimdLevel { Scalar, Sse2, Avx2 };

// The best level this machine runs, from cpuid (and xgetbv for the OS
// saving the AVX registers).
SimdLevel bestSimdLevel();

// The level render calls use: the best one unless a test or benchmark has
// forced another.
SimdLevel activeSimdLevel();

// Makes render calls use `level` from now on.  Internal, for tests and
// benchmarks only; returns false (and changes nothing) for a level this
// machine cannot run.
bool forceSimdLevel(SimdLevel level);

}  // namespace fadetype
