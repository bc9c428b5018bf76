// The UTF-8 <-> UTF-16 conversion every Windows name goes through, byte for
// byte, and the form of a name the wide API is given.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "hostkit/system_text.h"

namespace hostkit {
namespace {

// Pins down hostkit's text conversions with literal tables: wideFromUtf8 and utf8FromWide each
// against expected bytes or units, then both in a round trip. Two calls to the system's own
// converters show how their results differ. The path table builds its expected values with
// wideFromUtf8 and compares through utf8FromWide, so its results rest on the conversion tests
// holding. units() builds strings from bare code unit numbers, which allows zeros and lone
// surrogates.
std::wstring units(std::initializer_list<unsigned> list) {
    std::wstring out;
    for (unsigned u : list) out += static_cast<wchar_t>(u);
    return out;
}

// The comma expression fills the buffer first and then appends it. A unit takes a space, four
// digits and the NUL, six of the eight chars. Comparing in this form shows lone surrogates and
// NULs readably when a case fails.
std::string hex(const std::wstring &text) {
    std::string out;
    char unit[8];
    for (wchar_t u : text) out += (std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(u)), unit);
    return out;
}

TEST(SystemText, Utf8ToUtf16ByteForByte) {
    constexpr unsigned R = 0xFFFD;
    struct Case {
        const char *what;
        std::string bytes;
        std::wstring wide;
    };
    // The number of replacement units is part of each expectation: E6 97 at the end gives one, E0
    // 80 AF two, F0 80 80 AF three. Four valid bytes become a pair: F0 9F 8E AC is U+1F3AC, less
    // 0x10000 is 0xF3AC, whose top ten bits give D83C and low ten DFAC. The string with a NUL
    // needs its explicit length, or it would end at the NUL.
    const Case cases[] = {
        {"ASCII", "a/b", L"a/b"},
        {"NUL inside", std::string("a\0b", 3), units({'a', 0, 'b'})},
        {"2 bytes", "\xC3\xA9", units({0xE9})},
        {"3 bytes", "\xE6\x97\xA5", units({0x65E5})},
        {"4 bytes", "\xF0\x9F\x8E\xAC", units({0xD83C, 0xDFAC})},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        // Not UTF-8: replaced, never read as the character it spells.
        {"overlong 2 bytes '/'", "\xC0\xAF", units({R, R})},
        {"overlong 2 bytes U+7F", "\xC1\xBF", units({R, R})},
        {"overlong 3 bytes '/'", "\xE0\x80\xAF", units({R, R})},
        {"overlong 3 bytes U+7FF", "\xE0\x9F\xBF", units({R, R})},
        {"overlong 4 bytes '/'", "\xF0\x80\x80\xAF", units({R, R, R})},
        {"overlong 4 bytes U+FFFF", "\xF0\x8F\xBF\xBF", units({R, R, R})},
        {"cut short", "\xE6\x97", units({R})},
        {"cut short, then ASCII", "\xE6\x97x", units({R, 'x'})},
        {"4 bytes cut short", "\xF0\x9F\x8E", units({R})},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", units({R, R, R})},
        {"lead F5", "\xF5\x80\x80\x80", units({R, R, R, R})},
        {"no lead byte", "a\xFF" "b\x80", units({'a', R, 'b', R})},
        // A surrogate's three bytes are the code unit they carry.
        {"high surrogate", "\xED\xA0\x80", units({0xD800})},
        {"low surrogate", "x\xED\xBF\xBFy", units({'x', 0xDFFF, 'y'})},
        {"a pair, each encoded", "\xED\xA0\xBD\xED\xB8\x80", units({0xD83D, 0xDE00})},
        {"cut short before a surrogate", "\xE6\xED\xA0\x80", units({R, 0xD800})},
    };
    for (const Case &c : cases) EXPECT_EQ(hex(wideFromUtf8(c.bytes)), hex(c.wide)) << c.what;
}

TEST(SystemText, Utf16ToUtf8ByteForByte) {
    struct Case {
        const char *what;
        std::wstring wide;
        std::string bytes;
    };
    // A high surrogate joins only with a low one right after it. In "high, pair" D800 is followed
    // by D83C, another high, so it is encoded alone as three bytes and the next two units form the
    // four-byte character.
    const Case cases[] = {
        {"ASCII", L"a/b", "a/b"},
        {"NUL inside", units({'a', 0, 'b'}), std::string("a\0b", 3)},
        {"BMP", units({0x141, 0x65E5, 0xFFFD, 0xFFFF}), "\xC5\x81\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBF"},
        {"a pair", units({0xD83C, 0xDFAC}), "\xF0\x9F\x8E\xAC"},
        {"lone high", units({0xD800, 'x'}), "\xED\xA0\x80x"},
        {"lone high at the end", units({'x', 0xDBFF}), "x\xED\xAF\xBF"},
        {"lone low", units({'x', 0xDFFF}), "x\xED\xBF\xBF"},
        {"pair reversed", units({0xDC00, 0xD800}), "\xED\xB0\x80\xED\xA0\x80"},
        {"high, pair", units({0xD800, 0xD83C, 0xDFAC}), "\xED\xA0\x80\xF0\x9F\x8E\xAC"},
    };
    for (const Case &c : cases) EXPECT_EQ(utf8FromWide(c.wide), c.bytes) << c.what;
}

// Only this direction is lossless. A pair encoded as two three-byte sequences is read as a pair,
// which goes back to UTF-8 as four bytes.
TEST(SystemText, EveryUtf16NameComesBackUnchanged) {
    const std::wstring names[] = {
        L"plain.y4m",
        L"\u0141ukasz \u65E5\u672C \U0001F3AC",
        units({0xD800}) + L"lone high",
        L"lone low" + units({0xDFFF}),
        units({0xDC00, 0xD800, 0xDBFF}),
    };
    for (const std::wstring &name : names) EXPECT_EQ(hex(wideFromUtf8(utf8FromWide(name))), hex(name));
}

// Why lone surrogates are converted by hand: the system's conversion loses
// them (the name would no longer reach its file).
TEST(SystemText, TheSystemConversionReplacesLoneSurrogates) {
    // With an explicit length of 3 the call writes no terminator, so the zeroed array is what ends
    // the string that hex() receives.
    wchar_t wide[4] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xED\xA0\x80", 3, wide, 4), 2);
    EXPECT_EQ(hex(wide), hex(units({0xFFFD, 0xFFFD})));
    char bytes[8] = {};
    const wchar_t lone[] = {0xD800};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, bytes, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(bytes, "\xEF\xBF\xBD");
}

TEST(SystemText, LongPathsAreMadeAbsoluteWithThePrefix) {
    std::wstring cwd(MAX_PATH * 4, L'\0');
    // On success the call returns the length without the NUL, so the resize trims the buffer to
    // the path itself.
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    if (cwd.back() != L'\\') cwd += L'\\';
    const std::string x300(300, 'x');
    const std::wstring w300(300, L'x');
    std::string emoji122;
    for (int i = 0; i < 122; ++i) emoji122 += "\xF0\x9F\x8E\xAC";
    struct Case {
        const char *what;
        std::string name;
        std::wstring path;
    };
    // Names up to 247 units pass through untouched, slashes included; from 248 on they get the
    // prefix. Windows does not normalise a prefixed path, so slashes, dot-dot and a relative start
    // must be resolved before it is added.
    const Case cases[] = {
        {"relative, short", "clips/a.y4m", L"clips/a.y4m"},
        {"247 units", "C:\\" + std::string(244, 'x'), L"C:\\" + std::wstring(244, L'x')},
        {"248 units", "C:\\" + std::string(245, 'x'), L"\\\\?\\C:\\" + std::wstring(245, L'x')},
        {"247 units of 491 bytes", "C:\\" + emoji122, L"C:\\" + wideFromUtf8(emoji122)},
        {"248 units of 492 bytes", "C:\\x" + emoji122, L"\\\\?\\C:\\x" + wideFromUtf8(emoji122)},
        {"drive, slashes", "C:/" + x300 + "/a.y4m", L"\\\\?\\C:\\" + w300 + L"\\a.y4m"},
        {"drive, dot-dot", "C:/a/../" + x300, L"\\\\?\\C:\\" + w300},
        {"UNC", "//server/share/" + x300, L"\\\\?\\UNC\\server\\share\\" + w300},
        {"UNC, backslashes", "\\\\server\\share\\" + x300, L"\\\\?\\UNC\\server\\share\\" + w300},
        {"relative, long", x300, L"\\\\?\\" + cwd + w300},
        {"already prefixed", "\\\\?\\C:\\" + x300, L"\\\\?\\C:\\" + w300},
    };
    for (const Case &c : cases) EXPECT_EQ(utf8FromWide(systemPath(c.name)), utf8FromWide(c.path)) << c.what;
}

TEST(SystemText, WindowsErrorsInWordsWithTheirNumber) {
    const std::string text = windowsErrorText(ERROR_MOD_NOT_FOUND);
    EXPECT_NE(text.find(" (Windows error 126)"), std::string::npos) << text;
    // More than three characters must remain besides the number's suffix, so a bare number without
    // words fails.
    EXPECT_GT(text.size(), std::string(" (Windows error 126)").size() + 3) << text;
    // System messages normally end in a line break, which must not reach the caller's text.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // The system's message for this error has a %1 insert for the file name; the words "the file"
    // must stand in its place.
    const std::string insert = windowsErrorText(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(insert.find("%1"), std::string::npos) << insert;
    EXPECT_NE(insert.find("the file"), std::string::npos) << insert;
}

}  // namespace
}  // namespace hostkit
