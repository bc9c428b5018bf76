// The report's summary line: its counts agree with their nouns.
#include <string>

#include <gtest/gtest.h>

#include "checker/check_report.h"

namespace checker {
namespace {

// Adds one line of each of four statuses, once or twice over, and compares the report's end, so a
// count of 1 must take the singular noun and 2 the plural.
TEST(CheckReport, SummaryCountsAgreeInNumber) {
    const struct {
        int each;
        const char *summary;
    } cases[] = {
        {1, "summary: 1 passed, 1 note, 1 warning, 1 failed (0.50 s)\n"},
        {2, "summary: 2 passed, 2 notes, 2 warnings, 2 failed (0.50 s)\n"},
    };
    for (const auto &c : cases) {
        CheckReport report("m.so");
        for (int i = 0; i < c.each; ++i)
            for (const CheckStatus status : {CheckStatus::Pass, CheckStatus::Info, CheckStatus::Warn, CheckStatus::Fail})
                report.add(status, CheckSection::Exports, "a line");
        const std::string text = report.text(0.5);
        // rfind cuts from the last "summary:" to the end, so the final newline is compared too.
        EXPECT_EQ(text.substr(text.rfind("summary:")), c.summary) << c.each;
    }
}

}  // namespace
}  // namespace checker
