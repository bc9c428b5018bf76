#include "transitions/renderers.h"

namespace fadetype {

void FADETYPE_CALL WaveProc(TransFrame *, TransFrame *, TransFrame *, TransParams *) {}

}  // namespace fadetype
