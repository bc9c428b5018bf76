#include "trace/trace.h"

#include "trace/trace_channel.h"

namespace fadetype {
namespace {

void releaseModuleLibrary();

// The module's one channel: constant-initialised, so loading the module
// runs nothing; its library step registers releaseModuleLibrary.
constinit TraceChannel moduleChannel{systemTracePlatform, releaseModuleLibrary};

void releaseModuleLibrary() { moduleChannel.releaseLibrary(); }

}  // namespace

void TraceOut(const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    moduleChannel.TraceOut(format, args);
    va_end(args);
}

}  // namespace fadetype
