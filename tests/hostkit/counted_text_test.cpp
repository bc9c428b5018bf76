// A count and its noun agree in number: one, none and many, and the
// irregular forms the messages give.
#include <gtest/gtest.h>

#include "hostkit/counted_text.h"

namespace hostkit {
namespace {

TEST(CountedText, OneIsSingularEveryOtherCountPlural) {
    const struct {
        int64_t count;
        const char *singular, *plural, *text;
    } cases[] = {
        {1, "frame", "", "1 frame"},
        {0, "frame", "", "0 frames"},
        {2, "frame", "", "2 frames"},
        {-1, "frame", "", "-1 frames"},
        {int64_t{1} << 40, "byte", "", "1099511627776 bytes"},
        {1, "is needed", "are needed", "1 is needed"},
        {3, "is needed", "are needed", "3 are needed"},
        {1, "more case like these", "more cases like these", "1 more case like these"},
    };
    for (const auto &c : cases) EXPECT_EQ(countedText(c.count, c.singular, c.plural), c.text) << c.count;
}

}  // namespace
}  // namespace hostkit
