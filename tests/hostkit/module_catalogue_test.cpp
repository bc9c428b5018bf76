// The catalogue a host reads from a module (refused for an answer it cannot
// use, read on past the other faults), looking transitions up by name or
// index, service names, the UTF-16 names as UTF-8, and names made safe for
// a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/module_catalogue.h"
#include "hostkit/printable_text.h"

namespace hostkit {
namespace {

// BROKEN_MODULE_DIR must be defined as a quoted string, since it is joined to the "/" at compile
// time.
std::string brokenModule(const char *name) { return std::string(BROKEN_MODULE_DIR "/") + name + MODULE_SUFFIX; }

// Keeps the order of the reports and drops their severity, so comparing the result with a list
// also pins how many problems there are and in which order.
std::vector<std::string> problemTexts(const CatalogueProblems &problems) {
    std::vector<std::string> texts;
    for (const CatalogueProblem &p : problems) texts.push_back(p.text);
    return texts;
}

// Each module is refused with one exact message. The counts 0 and 1025 lie just outside the
// accepted range.
TEST(ModuleCatalogue, RefusesAModuleForAnAnswerItCannotUse) {
    struct Case {
        const char *module, *error;
    };
    const Case cases[] = {
        {"broken_module", "GetTransInfo(0) returned null, though the count is 3"},
        {"missing_exports_module", "the module does not export GetTransCount"},
        {"broken_null_category", "GetTransType returned null"},
        {"broken_empty_category", "the category text is empty"},
        {"broken_long_category", "the category text is not terminated within 1024 bytes"},
        {"broken_zero_count", "GetTransCount returned 0, not a count in 1..1024"},
        {"broken_huge_count", "GetTransCount returned 1025, not a count in 1..1024"},
        {"broken_no_proc", "descriptor 0: no render routine"},
        {"broken_empty_name", "descriptor 0: name empty"},
        {"broken_empty_id", "descriptor 0: identifier empty"},
        {"broken_full_name", "descriptor 0: name not terminated within its 64 units"},
        {"broken_full_id", "descriptor 0: identifier not terminated within its 128 units"},
    };
    for (const Case &c : cases) {
        const LoadedModule module(brokenModule(c.module));
        ModuleCatalogue catalogue;
        // A marker value: if the reader filled the category before finding the fault, the last
        // check of the loop would see it gone.
        catalogue.category = "untouched";
        std::string error;
        EXPECT_FALSE(readCatalogue(module, catalogue, error)) << c.module;
        EXPECT_EQ(error, c.error) << c.module;
        EXPECT_EQ(catalogue.category, "untouched") << c.module << ": a refused catalogue is left as it was";
    }
}

// A bare file name is the file in the working directory (the test's build
// folder), not a search of the library path.
TEST(ModuleCatalogue, ABareFileNameIsTheFileInTheWorkingDirectory) {
    const std::string bare = std::string("bare_module") + MODULE_SUFFIX;
    // Overwriting lets the test run again when an earlier run stopped before removing its copy.
    std::filesystem::copy_file(brokenModule("broken_empty_category"), bare,
                               std::filesystem::copy_options::overwrite_existing);
    {
        // The inner block destroys the module before the copy is removed, because Windows does not
        // delete a DLL that is still loaded.
        const LoadedModule module(bare);
        ModuleCatalogue catalogue;
        std::string error;
        EXPECT_FALSE(readCatalogue(module, catalogue, error));
        // The message is the one this particular broken module gives, so it also tells which file
        // was opened.
        EXPECT_EQ(error, "the category text is empty") << "another file was loaded, or none";
    }
    std::filesystem::remove(bare);
}

// A successful read hands back no list of faults, so the test runs the category and descriptor
// checks itself on the same module to see what they report.
TEST(ModuleCatalogue, ReadsPastFaultsAHostCanLiveWith) {
    struct Case {
        const char *module, *category, *id;
        std::vector<std::string> problems;  // what checkCategory and checkDescriptor(0) say
    };
    const Case cases[] = {
        {"broken_control_category", "broken\\x1b[2J", "4D1C6A3E-2B7F-4E85-9A60-C3D2E1F0A9B8",
         {"the category text holds control characters"}},
        {"broken_odd_descriptor", "broken", "not-a-guid",
         {"name not zero-filled after its end", "identifier \"not-a-guid\" is not a GUID without braces",
          "reserved words not 0"}},
    };
    for (const Case &c : cases) {
        const LoadedModule module(brokenModule(c.module));
        ModuleCatalogue catalogue;
        std::string error;
        ASSERT_TRUE(readCatalogue(module, catalogue, error)) << c.module << ": " << error;
        // The expected text is the escaped form, with \x1b spelled out as four characters.
        EXPECT_EQ(printableText(catalogue.category), c.category) << c.module;
        // An assertion that ends the test, because the first transition is indexed right after it.
        ASSERT_EQ(catalogue.transitions.size(), 1u) << c.module;
        EXPECT_EQ(catalogue.transitions[0].name, "Cut") << c.module;
        EXPECT_EQ(catalogue.transitions[0].id, c.id) << c.module;
        CatalogueProblems problems;
        // These calls go into the module's own code, so it has to stay loaded until the end of the
        // iteration.
        checkCategory(module.getTransType(), problems);
        checkDescriptor(module.getTransInfo(0), 0, 1, problems);
        EXPECT_EQ(problemTexts(problems), c.problems) << c.module;
        for (const CatalogueProblem &p : problems) EXPECT_NE(p.severity, Severity::Unusable) << p.text;
    }
}

// Both ends of the range are tried with their neighbours: 0 and 1, 1024 and 1025. A null text
// means that no problem is expected.
TEST(ModuleCatalogue, ACountIsUsableFromOneToTheLimit) {
    const std::pair<int32_t, const char *> cases[] = {
        {1, nullptr}, {1024, nullptr}, {0, "GetTransCount returned 0, not a count in 1..1024"},
        {-1, "GetTransCount returned -1, not a count in 1..1024"},
        {1025, "GetTransCount returned 1025, not a count in 1..1024"}};
    for (const auto &[count, text] : cases) {
        CatalogueProblems problems;
        checkCount(count, problems);
        if (!text) {
            EXPECT_TRUE(problems.empty()) << count;
            // Skips the checks below, which index a problem that a usable count does not have.
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << count;
        EXPECT_EQ(problems[0].severity, Severity::Unusable) << count;
        EXPECT_EQ(problems[0].text, text) << count;
    }
}

// Stands in as the render routine, since a descriptor without one is reported as a problem of its
// own and would spoil the exact lists expected below.
void FADETYPE_CALL noRender(TransFrame *, TransFrame *, TransFrame *, TransParams *) {}

// A surrogate is a fault of a name unless a high one comes just before a
// low one; the name is still usable.
TEST(ModuleCatalogue, ANameHoldsOnlyPairedSurrogates) {
    struct Case {
        std::u16string name;
        bool unpaired;
    };
    // \xD83D\xDE00 is a proper pair, U+1F600. The literal before "b" is split because a hex escape
    // takes in all the hex digits that follow, and b is one. The last case has two stray
    // surrogates but still expects a single report.
    const Case cases[] = {
        {u"Fade \xD83D\xDE00", false}, {u"a\xDC00", true},         {u"\xDE00", true},
        {u"a\xD83D", true},            {u"\xD83D" "b", true},       {u"\xDE00\xD83D", true},
    };
    for (const Case &c : cases) {
        // Zeroing the whole descriptor ends the name, which is copied without a terminator, fills
        // the rest of its field with zeros and sets the reserved words to 0. Without that, other
        // faults would join the one under test.
        TransInfo info{};
        std::copy(c.name.begin(), c.name.end(), info.name);
        const char16_t id[] = u"4D1C6A3E-2B7F-4E85-9A60-C3D2E1F0A9B8";
        // The end of the array lies past its terminator, so the zero is copied as well.
        std::copy(std::begin(id), std::end(id), info.id);
        info.proc = noRender;
        CatalogueProblems problems;
        checkDescriptor(&info, 0, 1, problems);
        const std::vector<std::string> expected =
            c.unpaired ? std::vector<std::string>{"name holds an unpaired surrogate"} : std::vector<std::string>{};
        EXPECT_EQ(problemTexts(problems), expected) << c.name.size();
        for (const CatalogueProblem &p : problems) EXPECT_EQ(p.severity, Severity::Fault) << p.text;
    }
}

TEST(ModuleCatalogue, EitherReservedWordNotZeroIsAFault) {
    // The last pair has both words set and still expects one report, not one for each word.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {0, 1}, {7, 9}};
    for (const auto &[a, b] : cases) {
        TransInfo info{};
        const char16_t name[] = u"Fade", id[] = u"4D1C6A3E-2B7F-4E85-9A60-C3D2E1F0A9B8";
        std::copy(std::begin(name), std::end(name), info.name);
        std::copy(std::begin(id), std::end(id), info.id);
        info.proc = noRender;
        // Set after the rest of the descriptor is made valid, so that the reserved words are the
        // only thing left to report.
        info.reservedA = a;
        info.reservedB = b;
        CatalogueProblems problems;
        checkDescriptor(&info, 0, 1, problems);
        const std::vector<std::string> expected =
            a || b ? std::vector<std::string>{"reserved words not 0"} : std::vector<std::string>{};
        EXPECT_EQ(problemTexts(problems), expected) << a << " " << b;
        for (const CatalogueProblem &p : problems) EXPECT_EQ(p.severity, Severity::Fault) << p.text;
    }
}

// Lowering by Unicode rules would turn \xC3\x89 into \xC3\xA9; here both must come back unchanged.
TEST(ModuleCatalogue, FoldCaseLowersAsciiLettersOnly) {
    EXPECT_EQ(foldCase("Drop_Bounce AZaz09"), "drop_bounce azaz09");
    EXPECT_EQ(foldCase("@[`{"), "@[`{");                          // the bytes beside the letters
    EXPECT_EQ(foldCase("\xC3\x89\xC3\xA9"), "\xC3\x89\xC3\xA9");  // UTF-8 as it is
}

TEST(ModuleCatalogue, ServiceNamesKeepWhatAServiceNameMayHold) {
    // ASCII letters are lowered, digits, '-' and '_' stay, and other bytes become '_'. In the
    // fourth name the two bytes of the accented letter and the dot give three underscores in a
    // row, and the slash gives one more. An empty name leaves the bare prefix.
    const std::pair<const char *, const char *> cases[] = {
        {"Drop_bounce", "fadetype.drop_bounce"},
        {"H-random-line", "fadetype.h-random-line"},
        {"Wave 2", "fadetype.wave_2"},
        {"F\xC3\xA9.x/y", "fadetype.f___x_y"},  // each byte of a non-ASCII character
        {"", "fadetype."},
    };
    for (const auto &[name, service] : cases) EXPECT_EQ(serviceName(name), service) << name;
}

TEST(ModuleCatalogue, FindsByExactNameThenByCaseThenByIndex) {
    ModuleCatalogue c;
    // The names are chosen to collide: two differ only in case, and "7" looks like an index but is
    // the name of entry 3.
    c.transitions = {{0, "Fade", "", nullptr}, {1, "wave", "", nullptr}, {2, "Wave", "", nullptr}, {3, "7", "", nullptr}};
    struct Case {
        const char *query;
        int index;  // -1: none
    };
    // "WAVE" fits two names when case is ignored and neither exactly, so nothing is found. "7" is
    // found as a name, "3" as an index. "4" is one past the end, "1x" is not wholly a number, and
    // the last query is too large for a 32-bit index.
    const Case cases[] = {{"Fade", 0}, {"fade", 0}, {"FADE", 0}, {"Wave", 2}, {"wave", 1}, {"WAVE", -1},
                          {"1", 1},    {"7", 3},    {"3", 3},    {"4", -1},   {"-1", -1},  {"1x", -1},
                          {"", -1},    {"99999999999", -1}};
    for (const Case &k : cases) {
        // The result is a pointer that is null when nothing matches, so it is tested before its
        // index is read.
        const Transition *t = c.find(k.query);
        EXPECT_EQ(t ? t->index : -1, k.index) << k.query;
    }
}

TEST(ModuleCatalogue, Utf16NamesBecomeUtf8) {
    // Holds characters of one, two, three and four UTF-8 bytes, then a lone high surrogate, and a
    // 'y' behind the terminator that must not appear. The pair works out as 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    const char16_t text[] = {u'F', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'x', 0, u'y'};
    EXPECT_EQ(utf8FromUtf16(text, 9), "F\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx");
    EXPECT_EQ(utf8FromUtf16(text, 1), "F");  // stops at the capacity without a terminator
    // The low half is there in memory but outside the capacity, so it must not be used; the high
    // half alone becomes U+FFFD.
    EXPECT_EQ(utf8FromUtf16(text + 3, 1), "\xEF\xBF\xBD") << "a pair cut by the capacity";
    const char16_t low[] = {0xDC00, 0xD800, 0};
    // Each half is replaced on its own, which gives two replacement characters.
    EXPECT_EQ(utf8FromUtf16(low, 3), "\xEF\xBF\xBD\xEF\xBF\xBD") << "a pair in the wrong order";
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
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},                         // 4 bytes stay
        {"\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},            // overlong 2 and 3 bytes
        {"\xF0\x80\x80\xAF", "\\xf0\\x80\\x80\\xaf"},                 // overlong 4 bytes
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                 // beyond U+10FFFF
        {"\xE6\x97", "\\xe6\\x97"},                                 // cut short
        {"C:\\dir\\m.dll", "C:\\dir\\m.dll"},           // backslashes as they are
    };
    for (const Case &c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.text;
    // The length is given because a plain C string would end at the zero byte.
    EXPECT_EQ(printableText(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace hostkit
