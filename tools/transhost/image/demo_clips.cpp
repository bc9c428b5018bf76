/*
 * Draws two synthetic clips straight into planar 4:2:0 pictures. A frame depends only on its
 * number and the picture's size, so frames can be drawn in any order. paint fills all three planes
 * from a colour function, and stampText then overwrites the counter's box, so the stamp has to
 * come second.
 */
#include "image/demo_clips.h"

#include <algorithm>
#include <cstdio>

#include "image/bitmap_font.h"
#include "image/colour.h"

namespace transhost {
namespace {

// Every luma sample from colourAt(x, y); each chroma sample from the
// colour at the top left luma position it covers.
template <class ColourAt>
void paint(Picture &picture, ColourAt &&colourAt) {
    const PictureSize s = picture.size();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) picture.planeY()[static_cast<std::size_t>(y) * s.width + x] = colourAt(x, y).y;
    for (int r = 0; r < s.chromaHeight(); ++r)
        for (int c = 0; c < s.chromaWidth(); ++c) {
            const Yuv colour = colourAt(2 * c, 2 * r);
            const std::size_t at = static_cast<std::size_t>(r) * s.chromaWidth() + c;
            picture.planeU()[at] = colour.u;
            picture.planeV()[at] = colour.v;
        }
}

// One step of scale for every 60 rows: 480 rows give 8, and anything under 120 gives 1.
int counterScale(PictureSize s) { return std::max(1, s.height / 60); }

std::string counterText(char clip, int64_t k) {
    char text[32];
    // Pads to at least three digits, so clip A's frame 7 reads "A 007"; longer numbers widen the
    // text.
    std::snprintf(text, sizeof text, "%c %03lld", clip, static_cast<long long>(k));
    return text;
}

}  // namespace

void stampText(Picture &picture, int x0, int y0, const std::string &text, int scale) {
    const PictureSize s = picture.size();
    const int pad = scale * 2;
    const int boxWidth = textWidth(text, scale) + 2 * pad, boxHeight = kGlyphHeight * scale + 2 * pad;
    // Drops positions outside the picture, so a box may hang over an edge of a small frame.
    auto setLuma = [&](int x, int y, uint8_t value) {
        if (x >= 0 && y >= 0 && x < s.width && y < s.height) picture.planeY()[static_cast<std::size_t>(y) * s.width + x] = value;
    };
    for (int y = y0; y < y0 + boxHeight; ++y)
        for (int x = x0; x < x0 + boxWidth; ++x) {
            setLuma(x, y, 16);
            if (x >= 0 && y >= 0 && x < s.width && y < s.height) {
                // Neutral chroma makes the box grey whatever lay below. Luma positions share
                // chroma samples, so a box that starts at an odd x also takes the colour from the
                // column to its left.
                const std::size_t at = static_cast<std::size_t>(y / 2) * s.chromaWidth() + x / 2;
                picture.planeU()[at] = 128;
                picture.planeV()[at] = 128;
            }
        }
    // Luma alone is enough here, because the box's chroma is already neutral.
    drawText(text, scale, [&](int x, int y) { setLuma(x0 + pad + x, y0 + pad + y, 235); });
}

void drawBarsFrame(Picture &picture, int64_t k) {
    static constexpr Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                    {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    const PictureSize s = picture.size();
    const int barsBottom = s.height * 3 / 4;
    paint(picture, [&](int x, int y) {
        // Seven bars of nearly equal width: at 640 pixels, x = 91 is still bar 0 and x = 92 is bar
        // 1. The last column gives 639 * 7 / 640 = 6, so the index stays in the array.
        if (y < barsBottom) return yuvFromRgb(kBars[static_cast<int64_t>(x) * 7 / s.width]);
        // Below the bars runs a grey ramp from 0 to 255; the max avoids a division by zero in a
        // picture one pixel wide.
        const uint8_t level = static_cast<uint8_t>(static_cast<int64_t>(x) * 255 / std::max(s.width - 1, 1));
        return yuvFromRgb({level, level, level});
    });
    const int scale = counterScale(s);
    stampText(picture, scale * 4, scale * 4, counterText('A', k), scale);
}

void drawPatternFrame(Picture &picture, int64_t k) {
    static constexpr Rgb kSquares[] = {{230, 120, 30}, {20, 110, 140}};
    static constexpr Rgb kDisc{245, 245, 245};
    const PictureSize s = picture.size();
    const int square = std::max(8, s.height / 12);
    const int64_t shiftX = 4 * k, shiftY = 2 * k;
    const int64_t radius = std::max(4, s.height / 8);
    // The centre starts at x = 0 and wraps only once the disc is about to leave on the right. At
    // 640x480 the radius is 60 and the period 760, so frame 43 has it at 688 and frame 44 at -56.
    const int64_t discX = (radius + 16 * k) % (s.width + 2 * radius) - radius, discY = s.height / 2;
    paint(picture, [&](int x, int y) {
        const int64_t dx = x - discX, dy = y - discY;
        if (dx * dx + dy * dy <= radius * radius) return yuvFromRgb(kDisc);
        // The parity of column plus row picks the colour. The shifts are added, so the squares
        // move left by 4 and up by 2 pixels a frame.
        const int64_t cell = (x + shiftX) / square + (y + shiftY) / square;
        return yuvFromRgb(kSquares[cell & 1]);
    });
    // Top right, so that both counters show while the clips blend.
    const int scale = counterScale(s);
    const std::string counter = counterText('B', k);
    stampText(picture, s.width - textWidth(counter, scale) - scale * 8, scale * 4, counter, scale);
}

}  // namespace transhost
