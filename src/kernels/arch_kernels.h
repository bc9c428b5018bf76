// What an architecture's folder supplies to the dispatch (kernels/x86/ on
// every target built): the detection of its levels and its rows of the
// table.  Only kernels/row_kernels.cpp calls these.
#pragma once

#include "kernels/row_kernels.h"

namespace fadetype {

// The best level the processor and the operating system both support;
// asked once, on first use.
SimdLevel detectSimdLevel();

// The architecture's row of the table for `level`, a level above Scalar.
const RowKernels &archKernels(SimdLevel level);

}  // namespace fadetype
