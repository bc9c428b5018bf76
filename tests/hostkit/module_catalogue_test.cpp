// Looking transitions up by name or index, the UTF-16 names as UTF-8, and
// names made safe for a terminal.
#include <gtest/gtest.h>

#include "hostkit/module_catalogue.h"
#include "hostkit/printable_text.h"

namespace hostkit {
namespace {

TEST(ModuleCatalogue, FindsByExactNameThenByCaseThenByIndex) {
    ModuleCatalogue c;
    c.transitions = {{0, "Fade", "", nullptr}, {1, "wave", "", nullptr}, {2, "Wave", "", nullptr}, {3, "7", "", nullptr}};
    struct Case {
        const char *query;
        int index;  // -1: none
    };
    const Case cases[] = {{"Fade", 0}, {"fade", 0}, {"FADE", 0}, {"Wave", 2}, {"wave", 1}, {"WAVE", -1},
                          {"1", 1},    {"7", 3},    {"3", 3},    {"4", -1},   {"-1", -1},  {"1x", -1},
                          {"", -1},    {"99999999999", -1}};
    for (const Case &k : cases) {
        const Transition *t = c.find(k.query);
        EXPECT_EQ(t ? t->index : -1, k.index) << k.query;
    }
}

TEST(ModuleCatalogue, Utf16NamesBecomeUtf8) {
    const char16_t text[] = {u'F', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'x', 0, u'y'};
    EXPECT_EQ(utf8FromUtf16(text, 9), "F\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx");
    EXPECT_EQ(utf8FromUtf16(text, 1), "F");  // stops at the capacity without a terminator
}

TEST(PrintableText, EscapesWhatATerminalWouldActOn) {
    struct Case {
        const char *text, *shown;
    };
    const Case cases[] = {
        {"Fade", "Fade"},
        {"Cut\x1b[2J", "Cut\\x1b[2J"},                     // C0
        {"a\tb\r\n\x7f", "a\\x09b\\x0d\\x0a\\x7f"},       // C0 and DEL
        {"F\xC3\xA9\xE2\x82\xAC", "F\xC3\xA9\xE2\x82\xAC"},  // UTF-8 stays
        {"\xC2\x9B" "2J", "\\u009b2J"},                     // C1 (CSI)
        {"ab\xE2\x80\xAE" "cd", "ab\\u202ecd"},            // a bidirectional override
        {"\xFF\xC3(\xED\xA0\x80", "\\xff\\xc3(\\xed\\xa0\\x80"},  // not UTF-8, a surrogate
        {"C:\\dir\\m.dll", "C:\\dir\\m.dll"},           // backslashes as they are
    };
    for (const Case &c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.text;
    EXPECT_EQ(printableText(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace hostkit
