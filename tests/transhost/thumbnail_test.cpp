// Thumbnails of the contact sheet: each pixel shows the colour of the
// frame's samples behind it, read as BT.601 studio range.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "image/contact_sheet.h"

namespace transhost {
namespace {

struct ThumbnailCase {
    const char *what;
    uint8_t lumaEven, lumaOdd;  // luma in a checkerboard of these two
    uint8_t cb, cr;             // flat chroma
    Rgb expected;
};

TEST(Thumbnail, ShowsTheAverageColourOfTheSamplesBehindEachPixel) {
    const ThumbnailCase cases[] = {
        {"red", 81, 81, 90, 240, {255, 0, 0}},
        {"green", 145, 145, 54, 34, {0, 255, 0}},
        {"blue", 41, 41, 240, 110, {0, 0, 255}},
        {"white", 235, 235, 128, 128, {255, 255, 255}},
        {"black", 16, 16, 128, 128, {0, 0, 0}},
        {"black and white samples: mid grey", 16, 236, 128, 128, {128, 128, 128}},
    };
    // 8x6 onto 4x3 (each pixel the mean of 2x2 samples) and onto 3x2
    // (spans of two and three samples).
    const PictureSize size{8, 6};
    const PictureSize thumbs[] = {{4, 3}, {3, 2}, {8, 6}};
    for (const ThumbnailCase &c : cases) {
        Picture frame(size);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) frame.planeY()[y * size.width + x] = (x + y) % 2 ? c.lumaOdd : c.lumaEven;
        std::fill(frame.planeU(), frame.planeU() + size.chromaBytes(), c.cb);
        std::fill(frame.planeV(), frame.planeV() + size.chromaBytes(), c.cr);
        for (const PictureSize thumb : thumbs) {
            // A checkerboard averages to its middle only over even spans.
            if (c.lumaEven != c.lumaOdd && thumb.width != 4) continue;
            RgbImage image(thumb.width + 2, thumb.height + 2, Rgb{1, 2, 3});
            drawThumbnail(frame, thumb.width, thumb.height, image, 1, 1);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const uint8_t *p = &image.pixels[(y * image.width + x) * 3];
                    const bool inside = x >= 1 && y >= 1 && x <= thumb.width && y <= thumb.height;
                    const Rgb want = inside ? c.expected : Rgb{1, 2, 3};
                    const std::string where = std::string(c.what) + " onto " + thumb.text() + " at " +
                                              std::to_string(x) + "," + std::to_string(y);
                    EXPECT_LE(std::abs(p[0] - want.r), 2) << where;
                    EXPECT_LE(std::abs(p[1] - want.g), 2) << where;
                    EXPECT_LE(std::abs(p[2] - want.b), 2) << where;
                }
        }
    }
}

}  // namespace
}  // namespace transhost
