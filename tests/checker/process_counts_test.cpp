// The verdict on what a module keeps from call to call: a reading the
// system cannot take is an INFO saying so, never a PASS.
#include <gtest/gtest.h>

#include "checker/process_counts.h"

namespace checker {
namespace {

const CountedKind kThreads{"threads", "a thread", "", 0.5};

struct Case {
    std::optional<double> readings[3];
    CheckStatus status;
    const char *says;
};

TEST(CountVerdict, GivesTheStatusAndFigureOfEachCase) {
    const Case cases[] = {
        {{10, 30, 50}, CheckStatus::Warn, "Cut: keeps a thread from every call: threads grew by 1 per call over 40 calls at 320x240"},
        {{10, 10, 10}, CheckStatus::Pass, "Cut: threads grew by less than 0.5 per call (0 per call over 40 calls at 320x240)"},
        // Growth in one run alone is a one-time cost, not a leak.
        {{10, 30, 30}, CheckStatus::Pass, "grew by less than 0.5 per call (0 per call"},
        {{10, 20, 30}, CheckStatus::Warn, "grew by 0.5 per call"},
        {{10, 18, 26}, CheckStatus::Pass, "grew by less than 0.5 per call (0.4 per call"},
        {{std::nullopt, 1, 2}, CheckStatus::Info, "Cut: threads not measured: this system offers no way to read them"},
        {{1, 2, std::nullopt}, CheckStatus::Info, "not measured"},
    };
    for (const Case &c : cases) {
        const CheckLine line = countVerdict(kThreads, c.readings, 20, "Cut", " at 320x240");
        EXPECT_EQ(line.status, c.status) << line.text;
        EXPECT_EQ(line.section, CheckSection::Memory);
        EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
    }
}

TEST(CountVerdict, GivesBytesAsWholeNumbers) {
    const CountedKind memory{"resident memory", "memory", " bytes", 256};
    const std::optional<double> readings[3] = {1000, 1000 + 65536.0 * 200, 1000 + 65536.0 * 400};
    EXPECT_EQ(countVerdict(memory, readings, 200, "Cut", "").text,
              "Cut: keeps memory from every call: resident memory grew by 65536 bytes per call over 400 calls");
}

TEST(ProcessCounts, ReadsThisSystem) {
    const ProcessCounts counts = processCounts();
    // Every target this builds for offers descriptors (or handles).
    ASSERT_TRUE(counts.descriptors.has_value());
    EXPECT_GE(*counts.descriptors, 3);
#if defined(__linux__) || defined(_WIN32)
    ASSERT_TRUE(counts.threads.has_value());
    EXPECT_GE(*counts.threads, 1);
#endif
}

}  // namespace
}  // namespace checker
