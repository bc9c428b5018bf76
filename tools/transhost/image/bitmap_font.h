// A small built-in bitmap font (printable ASCII, 5x7 pixels in a 6x9 cell)
// for the labels of contact sheets and the demo's frame counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace transhost {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // glyph plus one column of space
inline constexpr int kLineHeight = 9;    // glyph plus two rows of space

// Seven rows, bit 4 the leftmost pixel; characters outside printable
// ASCII show as '?'.
const uint8_t *glyphRows(char c);

inline int textWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

// Calls plot(x, y) for every pixel that `text` sets, drawn at `scale`
// with its top left corner at (0, 0).
template <class Plot>
void drawText(std::string_view text, int scale, Plot &&plot) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t *rows = glyphRows(text[i]);
        const int left = static_cast<int>(i) * kGlyphAdvance * scale;
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int c = 0; c < kGlyphWidth; ++c) {
                if (!(rows[r] & (0x10 >> c))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) plot(left + c * scale + dx, r * scale + dy);
            }
    }
}

}  // namespace transhost
