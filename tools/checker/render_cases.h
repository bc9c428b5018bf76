// The table of render cases the safety checks run for every transition:
// sizes at timings, in-place destinations, and plane starts at every offset
// within a cache line.  The checking process and its children share it,
// so that a case is named by its index alone.
#pragma once

#include <cstdint>
#include <string>

#include "guard/guarded_block.h"
#include "guard/picture_shape.h"

namespace checker {

using CaseGeometry = guard::PictureShape;

struct CaseTiming {
    const char *label;
    double duration, position;
};

// Which buffer the module is handed as its destination.
enum class CaseDestination {
    Separate,    // planes of its own
    FromRecord,  // the from-frame's record itself
    FromPlanes,  // a record of its own with the from-frame's plane pointers
    ToRecord,
    ToPlanes,
};

// Where the planes lie: the end of the buffers that touches a fence, and
// for the alignment cases (startOffsets set) each frame's plane starts at
// that byte of a 64-byte line (destination, from-frame, to-frame).
struct CaseLayout {
    guard::FencedEnd fencedEnd = guard::FencedEnd::End;
    bool startOffsets = false;
    int dstOffset = 0, fromOffset = 0, toOffset = 0;
    CaseDestination destination = CaseDestination::Separate;
};

struct RenderCase {
    int index;
    int geometryIndex;  // cases of one geometry index share their pictures
    CaseGeometry geometry;
    CaseTiming timing;
    CaseLayout layout;
};

int renderCaseCount();
RenderCase renderCase(int index);

// Whether the case lies within what the ABI's header lets a host pass:
// sizes of 0 or more, pitches at least the row, a finite duration above 0
// and a finite position from 0 to the duration.  A fault on any other case
// is a warning: a module may rely on its hosts keeping to the contract.
bool withinContract(const RenderCase &c);

// Whether the timing lies before the start, beyond the end or is not a
// finite number, with a finite duration above 0: a picture there is
// expected to be one of the two sources.
bool outsideTheTransition(const CaseTiming &t);

// "17x9 (pitches 32/16) at mid (12.5 of 25)", with the layout when it is
// not the plain one: "..., into the to-frame (the same record)", "...,
// planes at bytes 5/6/7 of a 64-byte line".
std::string describe(const RenderCase &c);

// How many render cases of each kind the table holds, for the PASS line:
// "352 cases (17 sizes x 17 timings, ...)".
std::string caseTableSummary();

}  // namespace checker
