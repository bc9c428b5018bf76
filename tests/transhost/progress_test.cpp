// The progress line redrawn in place: what a terminal shows after each
// redraw is the last line alone, a clear leaves a blank line with the
// cursor at its start, and no byte but the carriage return is a control.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/progress.h"

namespace transhost {
namespace {

// One line of a terminal: a carriage return goes to column 0, any other
// byte is drawn at the cursor.
struct ScreenLine {
    std::string cells;
    std::size_t cursor = 0;

    void show(const std::string &bytes) {
        for (const char c : bytes) {
            ASSERT_TRUE(c == '\r' || static_cast<unsigned char>(c) >= 0x20) << "control byte " << int(c);
            if (c == '\r') {
                cursor = 0;
                continue;
            }
            if (cursor == cells.size()) cells.push_back(c);
            else cells[cursor] = c;
            ++cursor;
        }
    }
    std::string text() const { return cells.substr(0, cells.find_last_not_of(' ') + 1); }
};

TEST(InPlaceLine, ShowsTheLastLineAloneAndClearsToABlankLine) {
    const std::vector<std::vector<std::string>> sequences = {
        {"transhost: 1/10 frames, 9.5 fps"},
        {"transhost: 9/10 frames, 1000.0 fps", "transhost: 10/10 frames, 99.9 fps"},  // shorter
        {"short", "a much longer line", "mid-length", "x"},
        {"same width 1", "same width 2"},
    };
    for (const auto &lines : sequences) {
        InPlaceLine line;
        ScreenLine screen;
        EXPECT_EQ(line.clear(), "");
        for (const std::string &text : lines) {
            screen.show(line.draw(text));
            EXPECT_EQ(screen.text(), text);
            EXPECT_TRUE(line.shown());
        }
        screen.show(line.clear());
        EXPECT_EQ(screen.text(), "") << lines.back();
        EXPECT_EQ(screen.cursor, 0u);
        EXPECT_FALSE(line.shown());
        EXPECT_EQ(line.clear(), "");
    }
}

}  // namespace
}  // namespace transhost
