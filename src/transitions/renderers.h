// The five render routines.  They are reachable from outside only through
// the catalogue; none is exported.
#pragma once

#include <fadetype/fadetype.h>

namespace fadetype {

void FADETYPE_CALL FadeProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);
void FADETYPE_CALL WaveProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);
void FADETYPE_CALL HRandomLineProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);
void FADETYPE_CALL VRandomLineProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);
void FADETYPE_CALL DropBounceProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);

// The slide of "Drop_bounce" at the position it finds in `params` (which
// DropBounceProc has eased); traces its row count.  Not in the catalogue.
void FADETYPE_CALL DropSlideProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params);

}  // namespace fadetype
