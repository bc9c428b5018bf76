/* The public header compiles as C11, with the same layout checks. */
#include <fadetype/fadetype.h>

size_t fadetypeCSizeOfTransInfo(void) { return sizeof(TransInfo); }
size_t fadetypeCSizeOfTransFrame(void) { return sizeof(TransFrame); }
size_t fadetypeCOffsetOfPosition(void) { return offsetof(TransParams, position); }
