#include "transitions/renderers.h"

namespace fadetype {

void FADETYPE_CALL DropBounceProc(TransFrame *, TransFrame *, TransFrame *, TransParams *) {}

}  // namespace fadetype
