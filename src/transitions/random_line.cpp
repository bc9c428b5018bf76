#include "transitions/renderers.h"

namespace fadetype {

void FADETYPE_CALL HRandomLineProc(TransFrame *, TransFrame *, TransFrame *, TransParams *) {}
void FADETYPE_CALL VRandomLineProc(TransFrame *, TransFrame *, TransFrame *, TransParams *) {}

}  // namespace fadetype
