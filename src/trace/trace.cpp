#include "trace/trace.h"

namespace fadetype {
namespace {

void releaseModuleLibrary();

constinit TraceChannel moduleChannel{systemTracePlatform, releaseModuleLibrary};

void releaseModuleLibrary() { moduleChannel.releaseLibrary(); }

}  // namespace

void TraceOut(const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    moduleChannel.traceOut(format, args);
    va_end(args);
}

TraceSinkProc GetTraceProc() { return moduleChannel.getTraceProc(); }

const char *ToNarrow(char (&buffer)[kTraceNarrowBytes], const char16_t *text) {
    return moduleChannel.toNarrow(buffer, text);
}

}  // namespace fadetype
