#include "kernels/row_kernels.h"

#include <atomic>

namespace fadetype {
namespace {

// Constant data: nothing runs when the module loads.
constexpr RowKernels kTables[] = {
    {SimdLevel::Scalar, fadeRowScalar, lineRowScalar, maskedLumaRowScalar, maskedChromaRowScalar, nullptr},
    {SimdLevel::Sse2, fadeRowSse2, lineRowSse2, maskedLumaRowSse2, maskedChromaRowSse2, waveRowsSse2},
    {SimdLevel::Avx2, fadeRowAvx2, lineRowAvx2, maskedLumaRowAvx2, maskedChromaRowAvx2, waveRowsAvx2},
};

// Null until the first render call picks the best table.
constinit std::atomic<const RowKernels *> active{nullptr};

}  // namespace

const RowKernels &kernelsFor(SimdLevel level) { return kTables[static_cast<int>(level)]; }

const RowKernels &activeKernels() {
    const RowKernels *table = active.load(std::memory_order_acquire);
    if (table != nullptr) return *table;
    // Racing first calls all pick the same table; a level forced meanwhile wins.
    const RowKernels *best = &kernelsFor(bestSimdLevel());
    return active.compare_exchange_strong(table, best, std::memory_order_acq_rel) ? *best : *table;
}

SimdLevel activeSimdLevel() { return activeKernels().level; }

bool forceSimdLevel(SimdLevel level) {
    if (static_cast<int>(level) > static_cast<int>(bestSimdLevel())) return false;
    active.store(&kernelsFor(level), std::memory_order_release);
    return true;
}

}  // namespace fadetype
