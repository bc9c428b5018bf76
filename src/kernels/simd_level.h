// The instruction-set levels the row kernels come in, and which one the
// render calls use.  Each level above Scalar belongs to an architecture's
// folder, which says when the machine runs it (kernels/x86/x86_dispatch.cpp:
// SSE2 always, AVX2 where the processor and the operating system support it).
#pragma once

namespace fadetype {

// In ascending order: a machine that runs a level runs every level below it.
enum class SimdLevel { Scalar, Sse2, Avx2 };

// The best level this machine runs, asked of the architecture once.
SimdLevel bestSimdLevel();

// The level render calls use: the best one unless a test or benchmark has
// forced another.
SimdLevel activeSimdLevel();

// Makes render calls use `level` from now on.  Internal, for tests and
// benchmarks only; returns false (and changes nothing) for a level this
// machine cannot run.
bool forceSimdLevel(SimdLevel level);

}  // namespace fadetype
