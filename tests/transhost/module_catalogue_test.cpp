// Looking transitions up by name or index, and the UTF-16 names as UTF-8.
#include <gtest/gtest.h>

#include "hostkit/module_catalogue.h"

namespace transhost {
namespace {

TEST(ModuleCatalogue, FindsByExactNameThenByCaseThenByIndex) {
    hostkit::ModuleCatalogue c;
    c.transitions = {{0, "Fade", "", nullptr}, {1, "wave", "", nullptr}, {2, "Wave", "", nullptr}, {3, "7", "", nullptr}};
    struct Case {
        const char *query;
        int index;  // -1: none
    };
    const Case cases[] = {{"Fade", 0}, {"fade", 0}, {"FADE", 0}, {"Wave", 2}, {"wave", 1}, {"WAVE", -1},
                          {"1", 1},    {"7", 3},    {"3", 3},    {"4", -1},   {"-1", -1},  {"1x", -1},
                          {"", -1},    {"99999999999", -1}};
    for (const Case &k : cases) {
        const hostkit::Transition *t = c.find(k.query);
        EXPECT_EQ(t ? t->index : -1, k.index) << k.query;
    }
}

TEST(ModuleCatalogue, Utf16NamesBecomeUtf8) {
    const char16_t text[] = {u'F', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'x', 0, u'y'};
    EXPECT_EQ(hostkit::utf8FromUtf16(text, 9), "F\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx");
    EXPECT_EQ(hostkit::utf8FromUtf16(text, 1), "F");  // stops at the capacity without a terminator
}

}  // namespace
}  // namespace transhost
