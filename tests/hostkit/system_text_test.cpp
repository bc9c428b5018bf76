// The UTF-8 <-> UTF-16 conversion every Windows name goes through, and the
// long-path form of a name.
#include <gtest/gtest.h>

#include <windows.h>

#include "hostkit/system_text.h"

namespace {

using hostkit::systemPath;
using hostkit::utf8FromWide;
using hostkit::wideFromUtf8;

TEST(SystemText, EveryUtf16NameComesBackUnchanged) {
    const std::wstring names[] = {
        L"plain.y4m",
        L"\u0141ukasz \u65E5\u672C \U0001F3AC",  // Polish, Japanese, an emoji (a surrogate pair)
        std::wstring(1, wchar_t(0xD800)) + L"lone high",
        L"lone low" + std::wstring(1, wchar_t(0xDFFF)),
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},  // a pair in the wrong order: two lone units
        L"\uFFFD\uFFFF",
    };
    for (const std::wstring &name : names) EXPECT_EQ(wideFromUtf8(utf8FromWide(name)), name);
}

TEST(SystemText, Utf8IsTheStandardForm) {
    EXPECT_EQ(utf8FromWide(L"\u0141\u65E5\U0001F3AC"), "\xC5\x81\xE6\x97\xA5\xF0\x9F\x8E\xAC");
    EXPECT_EQ(wideFromUtf8("\xF0\x9F\x8E\xAC"), L"\U0001F3AC");
}

TEST(SystemText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(wideFromUtf8("a\xFF" "b"), L"a\uFFFD" L"b");          // no lead byte
    EXPECT_EQ(wideFromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");            // overlong '/'
    EXPECT_EQ(wideFromUtf8("\xE6\x97"), L"\uFFFD\uFFFD");            // cut short
    EXPECT_EQ(wideFromUtf8("\xF4\x90\x80\x80"), L"\uFFFD\uFFFD\uFFFD\uFFFD");  // beyond U+10FFFF
}

TEST(SystemText, LongPathsGetThePrefixShortOnesStayAsGiven) {
    EXPECT_EQ(systemPath("clips/a.y4m"), L"clips/a.y4m");
    const std::string longName = "C:/" + std::string(300, 'x') + "/a.y4m";
    const std::wstring path = systemPath(longName);
    EXPECT_EQ(path.substr(0, 7), L"\\\\?\\C:\\") << utf8FromWide(path);
    EXPECT_EQ(path.find(L'/'), std::wstring::npos) << "the prefix turns off the conversion of slashes";
    EXPECT_EQ(systemPath("//server/share/" + std::string(300, 'x')).substr(0, 8), L"\\\\?\\UNC\\");
}

TEST(SystemText, WindowsErrorsInWordsWithTheirNumber) {
    const std::string text = hostkit::windowsErrorText(ERROR_MOD_NOT_FOUND);
    EXPECT_NE(text.find(" (Windows error 126)"), std::string::npos) << text;
    EXPECT_GT(text.size(), std::string(" (Windows error 126)").size() + 3) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

}  // namespace
