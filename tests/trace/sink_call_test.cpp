// The call into the sink's entry passes (1, 0, text, 0, 0), and on 32-bit
// Windows leaves the stack as it found it whichever side pops the arguments.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "trace/sink_call.h"

namespace fadetype::test {
namespace {

struct Received {
    intptr_t a = -1, b = -1, d = -1, e = -1;
    std::string text;
    int calls = 0;
} received;

intptr_t cdeclEntry(intptr_t a, intptr_t b, const char *text, intptr_t d, intptr_t e) {
    received = {a, b, d, e, text, received.calls + 1};
    return 0;
}

void expectManyCalls(TraceSinkProc entry) {
    received = {};
    // A stack pointer off by the 20 argument bytes per call would not
    // survive a thousand calls.
    for (int k = 0; k < 1000; ++k) callTraceSink(entry, "line\r\n");
    EXPECT_EQ(received.calls, 1000);
    EXPECT_EQ(received.a, 1);
    EXPECT_EQ(received.b, 0);
    EXPECT_EQ(received.text, "line\r\n");
    EXPECT_EQ(received.d, 0);
    EXPECT_EQ(received.e, 0);
}

TEST(SinkCall, PassesTheFiveWords) { expectManyCalls(cdeclEntry); }

#if defined(_WIN32) && defined(__i386__)
intptr_t __attribute__((stdcall)) stdcallEntry(intptr_t a, intptr_t b, const char *text, intptr_t d, intptr_t e) {
    received = {a, b, d, e, text, received.calls + 1};
    return 0;
}

TEST(SinkCall, SurvivesAnEntryThatPopsItsArguments) {
    expectManyCalls(reinterpret_cast<TraceSinkProc>(reinterpret_cast<void *>(stdcallEntry)));
}
#endif

}  // namespace
}  // namespace fadetype::test
