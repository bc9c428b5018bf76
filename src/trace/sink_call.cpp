#include "trace/sink_call.h"

namespace fadetype {

#if defined(_WIN32) && defined(__i386__)

// callTraceSinkSavingStack(entry, text), cdecl: keeps the caller's stack
// pointer in ebp, which both conventions preserve, pushes the five
// arguments, calls, and takes the stack pointer back from ebp whatever the
// entry popped.
extern "C" void fadetypeCallTraceSinkSavingStack(TraceSinkProc entry, const char *text);
asm(R"(
    .text
    .p2align 4
    .globl _fadetypeCallTraceSinkSavingStack
    .def _fadetypeCallTraceSinkSavingStack; .scl 2; .type 32; .endef
_fadetypeCallTraceSinkSavingStack:
    pushl %ebp
    movl %esp, %ebp
    pushl $0
    pushl $0
    pushl 12(%ebp)
    pushl $0
    pushl $1
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
)");

void callTraceSink(TraceSinkProc entry, const char *text) { fadetypeCallTraceSinkSavingStack(entry, text); }

#else

void callTraceSink(TraceSinkProc entry, const char *text) { entry(1, 0, text, 0, 0); }

#endif

}  // namespace fadetype
