/* The public header compiled as C11: its layout checks (the static
 * assertions at its end, offset by offset) hold for the C compiler of the
 * target too, or this file does not build. */
#include <fadetype/fadetype.h>
