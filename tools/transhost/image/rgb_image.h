// An 8-bit RGB image, rows top to bottom, three bytes a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image/bitmap_font.h"
#include "image/colour.h"

namespace transhost {

struct RgbImage {
    int width = 0;
    int height = 0;
    // Holds width * height * 3 bytes with no padding between rows; the encoders are given width *
    // 3 as the row stride and rely on this.
    std::vector<uint8_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, Rgb background) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
        fillRect(0, 0, w, h, background);
    }

    void set(int x, int y, Rgb c) {
        // Clipping happens here, so fillRect and drawLabel accept positions partly or wholly
        // outside the image.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        // The cast comes first so that the offset is computed in size_t rather than int.
        uint8_t *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    void fillRect(int x0, int y0, int w, int h, Rgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) set(x, y, c);
    }

    void drawLabel(int x0, int y0, std::string_view text, int scale, Rgb c) {
        drawText(text, scale, [&](int x, int y) { set(x0 + x, y0 + y, c); });
    }
};

}  // namespace transhost
