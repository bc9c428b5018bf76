// The trace channel's logic over a stand-in platform: what it loads, looks
// up, sends and releases, and how often.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "trace/trace_channel.h"

namespace fadetype::test {
namespace {

// What the sink entry received, recorded by recordingSink.
struct SinkCall {
    // The fields stand in the order of the entry's parameters, because recordingSink fills them by
    // position.
    intptr_t a, b;
    std::string text;
    intptr_t d, e;
};
// Guards sinkCalls, since the racing test enters recordingSink from sixteen threads at once.
std::mutex sinkMutex;
std::vector<SinkCall> sinkCalls;

// Reaches the channel as the address lookUp returns. It copies the text into a std::string, so the
// record stays valid after the caller's buffer is gone.
intptr_t recordingSink(intptr_t a, intptr_t b, const char *text, intptr_t d, intptr_t e) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    sinkCalls.push_back({a, b, text, d, e});
    return 12345;
}

int libraryToken;  // its address stands for a loaded library

class FakePlatform final : public TracePlatform {
public:
    // The temporary directory it reports; `reported` overrides the length
    // it returns (0: failure, above the room: does not fit).
    std::u16string directory = u"C:\\Temp\\";
    // A negative value means no override: tempDirectory then works out its result from
    // `directory`.
    long reported = -1;
    bool libraryPresent = true;
    bool entryPresent = true;
    std::chrono::milliseconds loadTime{0};

    // Atomic because the racing test could reach these from several threads. The plain strings and
    // handles below are written only in the one-time steps, which a single thread is expected to
    // run.
    std::atomic<int> directoryCalls{0}, loads{0}, lookUps{0}, releases{0}, conversions{0};
    std::u16string loadedPath;
    // Starts as a non-null value that no call passes, so a later check for nullptr holds only if
    // lookUp really received a null handle. releasedHandle works the same way.
    LibraryHandle lookedUpIn = reinterpret_cast<LibraryHandle>(1);
    LibraryHandle releasedHandle = reinterpret_cast<LibraryHandle>(1);
    std::string lookedUpName;
    std::atomic<int> conversionRoom{0};  // racing traces all convert
    std::vector<void (*)()> exitList;

    // Follows the GetTempPathW convention: on success the length without the terminator, otherwise
    // the room needed including it, with the buffer untouched. With a room of 259, a directory of
    // 258 units is still copied, while one of 300 returns 301.
    uint32_t tempDirectory(uint32_t room, char16_t *buffer) override {
        ++directoryCalls;
        EXPECT_EQ(room, 259u);
        if (reported >= 0) return static_cast<uint32_t>(reported);
        if (directory.size() + 1 > room) return static_cast<uint32_t>(directory.size() + 1);
        std::memcpy(buffer, directory.c_str(), (directory.size() + 1) * sizeof(char16_t));
        return static_cast<uint32_t>(directory.size());
    }
    // The buffer must already hold terminated text and have room for the addition, as no size is
    // passed to check against.
    void append(char16_t *buffer, const char16_t *text) override {
        std::u16string joined = std::u16string(buffer) + text;
        std::memcpy(buffer, joined.c_str(), (joined.size() + 1) * sizeof(char16_t));
    }
    LibraryHandle load(const char16_t *path) override {
        ++loads;
        // Holds the first trace inside the load, so that racing threads arrive while the one-time
        // steps are still under way.
        std::this_thread::sleep_for(loadTime);
        loadedPath = path;
        return libraryPresent ? &libraryToken : nullptr;
    }
    void *lookUp(LibraryHandle library, const char *name) override {
        ++lookUps;
        lookedUpIn = library;
        lookedUpName = name;
        // A null library finds nothing even when entryPresent is set, so a failed load also leaves
        // the channel without a sink.
        return library && entryPresent ? reinterpret_cast<void *>(&recordingSink) : nullptr;
    }
    void release(LibraryHandle library) override {
        ++releases;
        releasedHandle = library;
    }
    void toAnsi(const char16_t *text, int room, char *buffer) override {
        ++conversions;
        conversionRoom = room;
        // Uses the real conversion, so the texts the tests compare are what the system platform
        // produces.
        systemTracePlatform.toAnsi(text, room, buffer);
    }
    // Only records the routine; it runs when a test calls unload(), while the fixture's channel
    // still exists.
    void atExit(void (*routine)()) override { exitList.push_back(routine); }
};

// The exit routine takes no argument, so it finds the channel of the running test through this
// pointer.
TraceChannel *currentChannel = nullptr;
void releaseCurrent() { currentChannel->releaseLibrary(); }

class TraceChannelTest : public ::testing::Test {
protected:
    TraceChannelTest() {
        currentChannel = &channel;
        std::lock_guard<std::mutex> lock(sinkMutex);
        // The records are global and would otherwise carry over from the previous test.
        sinkCalls.clear();
    }

    void trace(const char16_t *format, ...) {
        va_list args;
        va_start(args, format);
        channel.TraceOut(format, args);
        va_end(args);
    }

    // What the module's unload does: runs the exit-time list.
    void unload() {
        for (auto routine : platform.exitList) routine();
    }

    // Declared before the channel, which is constructed with it and must be destroyed first.
    FakePlatform platform;
    TraceChannel channel{platform, releaseCurrent};
};

TEST_F(TraceChannelTest, SendsTheFormattedLineWithItsFixedArguments) {
    trace(u"pos = %d, height = %d\r\n", 120, 480);
    ASSERT_EQ(sinkCalls.size(), 1u);
    EXPECT_EQ(sinkCalls[0].a, 1);
    EXPECT_EQ(sinkCalls[0].b, 0);
    EXPECT_EQ(sinkCalls[0].text, "pos = 120, height = 480\r\n");
    EXPECT_EQ(sinkCalls[0].d, 0);
    EXPECT_EQ(sinkCalls[0].e, 0);
    // The line has 25 UTF-16 units; the room is two bytes for each plus 2, here 52.
    EXPECT_EQ(platform.conversionRoom, 2 * 25 + 2);
    EXPECT_EQ(platform.loadedPath, u"C:\\Temp\\ZOVRIN.Dll");
    EXPECT_EQ(platform.lookedUpName, "PlumoTraceProc");
    EXPECT_EQ(platform.lookedUpIn, &libraryToken);
}

TEST_F(TraceChannelTest, OneTimeStepsRunOnceWhateverTheirOutcome) {
    platform.libraryPresent = false;
    trace(u"a");
    platform.libraryPresent = true;  // put in place later: not seen
    trace(u"b");
    EXPECT_EQ(channel.GetTraceProc(), nullptr);
    EXPECT_EQ(platform.directoryCalls, 1);
    EXPECT_EQ(platform.loads, 1);
    EXPECT_EQ(platform.lookUps, 1);
    // The exit routine is registered even though the load failed.
    EXPECT_EQ(platform.exitList.size(), 1u);
    EXPECT_EQ(platform.conversions, 0) << "nothing is formatted or converted without a sink";
    EXPECT_TRUE(sinkCalls.empty());
}

TEST_F(TraceChannelTest, LibraryWithoutTheEntryStaysLoadedAndSilentUntilUnload) {
    platform.entryPresent = false;
    trace(u"x");
    trace(u"y");
    EXPECT_TRUE(sinkCalls.empty());
    EXPECT_EQ(platform.conversions, 0);
    EXPECT_EQ(platform.releases, 0);
    unload();
    EXPECT_EQ(platform.releases, 1);
    EXPECT_EQ(platform.releasedHandle, &libraryToken);
}

TEST_F(TraceChannelTest, UnloadReleasesOnlyAfterATrace) {
    // Nothing has been traced yet, so the exit list is empty and this call runs no routine.
    unload();
    EXPECT_EQ(platform.releases, 0);
    EXPECT_EQ(platform.loads, 0);
    trace(u"x");
    trace(u"y");
    unload();
    EXPECT_EQ(platform.releases, 1);
}

// The directory step: how long a directory may be, and its failure.
struct DirectoryCase {
    const char *what;
    std::size_t directoryUnits;
    long reported;
    bool loads;
};

class TraceDirectory : public TraceChannelTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(TraceDirectory, LoadsOnlyWhenThePathFits) {
    const DirectoryCase c = GetParam();
    // The trailing backslash counts towards directoryUnits, hence one 'd' fewer.
    platform.directory = std::u16string(c.directoryUnits - 1, u'd') + u'\\';
    platform.reported = c.reported;
    trace(u"line\r\n");
    EXPECT_EQ(platform.loads, c.loads ? 1 : 0);
    if (c.loads) {
        // "ZOVRIN.Dll" adds 10 units: 249 gives a path of 259, the longest case that loads, while
        // 250 would give 260 and is refused.
        EXPECT_EQ(platform.loadedPath.size(), c.directoryUnits + 10);
    }
    EXPECT_EQ(sinkCalls.size(), c.loads ? 1u : 0u);
    // The lookup is made once all the same, in the empty handle.
    EXPECT_EQ(platform.lookUps, 1);
    if (!c.loads) {
        EXPECT_EQ(platform.lookedUpIn, nullptr);
    }
    unload();
    // The release is made once even when nothing was loaded, then with the null handle.
    EXPECT_EQ(platform.releases, 1);
    if (!c.loads) {
        EXPECT_EQ(platform.releasedHandle, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, TraceDirectory,
                         ::testing::Values(DirectoryCase{"249 units", 249, -1, true},
                                           DirectoryCase{"250 units", 250, -1, false},
                                           DirectoryCase{"258 units", 258, -1, false},
                                           DirectoryCase{"needs more room", 300, -1, false},
                                           DirectoryCase{"no directory", 8, 0, false}),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "249 units" becomes "249_units".
                             std::string name = info.param.what;
                             for (char &ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(TraceChannelTest, TextsThatDoNotFitTheWideBufferAreNotSent) {
    // The longest text sent is 511 units; one unit more already drops the whole line instead of
    // cutting it.
    trace(u"%511d", 7);
    trace(u"%512d", 7);
    trace(u"%1000d", 7);
    ASSERT_EQ(sinkCalls.size(), 1u);
    EXPECT_EQ(sinkCalls[0].text, std::string(510, ' ') + "7");
    // Still the room of the first trace, 2 * 511 + 2, as the two dropped texts never reached the
    // conversion.
    EXPECT_EQ(platform.conversionRoom, 1024);
}

TEST_F(TraceChannelTest, EmptyTextIsNotSentButTheStepsRun) {
    trace(u"");
    // A zero printed with precision 0 yields no characters, so a non-empty format also ends in an
    // empty text.
    trace(u"%.0d", 0);
    EXPECT_TRUE(sinkCalls.empty());
    EXPECT_EQ(platform.loads, 1);
    EXPECT_EQ(platform.lookUps, 1);
}

TEST_F(TraceChannelTest, NullTextGivesTheFixedEmptyTextAndLeavesTheBuffer) {
    char buffer[kTraceNarrowBytes];
    // A known fill makes a write to any byte of the buffer visible in the loop below.
    std::memset(buffer, 'x', sizeof buffer);
    const char *text = channel.ToNarrow(buffer, nullptr);
    EXPECT_NE(text, buffer);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(channel.ToNarrow(buffer, nullptr), text);
    for (char ch : buffer) ASSERT_EQ(ch, 'x');
    EXPECT_EQ(platform.conversions, 0);
}

TEST_F(TraceChannelTest, RacingFirstTracesRunTheStepsOnceAndAllSend) {
    platform.loadTime = std::chrono::milliseconds(50);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 16; ++k)
        threads.emplace_back([&, k] {
            ++ready;
            // Spins until all sixteen threads have started, so their first traces overlap.
            while (ready < 16) {
            }
            trace(u"thread %d\r\n", k);
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(platform.directoryCalls, 1);
    EXPECT_EQ(platform.loads, 1);
    EXPECT_EQ(platform.lookUps, 1);
    EXPECT_EQ(platform.exitList.size(), 1u);
    // Only the count is checked, as the threads may send in any order. Reading without the lock is
    // fine once they are joined.
    EXPECT_EQ(sinkCalls.size(), 16u);
}

}  // namespace
}  // namespace fadetype::test
