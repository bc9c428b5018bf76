// The table of render cases the safety checks run for every transition:
// each geometry at each timing.  The checking process and its children
// share it, so that a case is named by its index alone.
#pragma once

#include <cstdint>
#include <string>

#include "guard/picture_shape.h"

namespace checker {

using CaseGeometry = guard::PictureShape;

struct CaseTiming {
    const char *label;
    double duration, position;
};

struct RenderCase {
    int index;
    int geometryIndex, timingIndex;
    CaseGeometry geometry;
    CaseTiming timing;
};

int geometryCount();
int timingCount();
inline int renderCaseCount() { return geometryCount() * timingCount(); }
RenderCase renderCase(int index);
// The first case of the geometry after that of case `index`.
inline int nextGeometryStart(int index) { return (index / timingCount() + 1) * timingCount(); }

// Whether the case lies within what the ABI's header lets a host pass:
// sizes of 0 or more, pitches at least the row, a finite duration above 0
// and a finite position from 0 to the duration.  A fault on any other case
// is a warning: a module may rely on its hosts keeping to the contract.
bool withinContract(const RenderCase &c);

// "17x9 (pitches 32/16) at mid (12.5 of 25)"
std::string describe(const RenderCase &c);

}  // namespace checker
