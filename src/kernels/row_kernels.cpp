#include "kernels/row_kernels.h"

#include <atomic>

#include "kernels/arch_kernels.h"

namespace fadetype {
namespace {

// The scalar row, the definition; the faster rows are the architecture's.
// Constant data: nothing runs when the module loads.
constexpr RowKernels kScalarKernels{SimdLevel::Scalar, fadeRowScalar, lineRowScalar, maskedLumaRowScalar,
                                    maskedChromaRowScalar, nullptr};

// -1 until the first question; cpuid is slow under virtual machines.
constinit std::atomic<int> detected{-1};

// Null until the first render call picks the best table.
constinit std::atomic<const RowKernels *> active{nullptr};

}  // namespace

SimdLevel bestSimdLevel() {
    int level = detected.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(detectSimdLevel());
        detected.store(level, std::memory_order_relaxed);
    }
    return static_cast<SimdLevel>(level);
}

const RowKernels &kernelsFor(SimdLevel level) {
    return level == SimdLevel::Scalar ? kScalarKernels : archKernels(level);
}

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
