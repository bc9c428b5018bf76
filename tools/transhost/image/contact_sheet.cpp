/*
 * Shrinks frames to RGB thumbnails and arranges them under a title on one image. The ContactSheet
 * constructor fixes the geometry and draws the title; setCell works out positions again from the
 * same constants, so a layout change has to be made in both. drawThumbnail averages each plane
 * over a box of source samples and converts the averages to RGB once per pixel.
 */
#include "image/contact_sheet.h"

#include <algorithm>
#include <cstdint>

namespace transhost {
namespace {

constexpr int kMaxThumbSide = 320;
constexpr int kMargin = 8;
constexpr int kTitleScale = 3;
constexpr int kLabelScale = 2;
constexpr int kMaxColumns = 5;
constexpr Rgb kBackground{28, 28, 32};
constexpr Rgb kText{235, 235, 235};

// The span [first, last) of source samples behind thumbnail sample i.
void sourceSpan(int i, int thumb, int source, int &first, int &last) {
    // Neighbouring spans meet without gaps when shrinking: 10 samples into 4 give 0-2, 2-5, 5-7
    // and 7-10. The max keeps a span from being empty when the thumbnail is larger than the
    // source, which would make averageOver divide by zero.
    first = static_cast<int>(static_cast<int64_t>(i) * source / thumb);
    last = std::max(first + 1, static_cast<int>(static_cast<int64_t>(i + 1) * source / thumb));
}

int averageOver(const uint8_t *plane, int pitch, int x0, int x1, int y0, int y1) {
    int64_t sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += plane[static_cast<std::size_t>(y) * pitch + x];
    const int64_t n = static_cast<int64_t>(x1 - x0) * (y1 - y0);
    // Half the count is added to round to nearest: a sum of 7 over 2 samples gives 4.
    return static_cast<int>((sum + n / 2) / n);
}

}  // namespace

void drawThumbnail(const Picture &frame, int width, int height, RgbImage &image, int x0, int y0) {
    const PictureSize s = frame.size();
    for (int ty = 0; ty < height; ++ty) {
        int sy0, sy1;
        sourceSpan(ty, height, s.height, sy0, sy1);
        for (int tx = 0; tx < width; ++tx) {
            int sx0, sx1;
            sourceSpan(tx, width, s.width, sx0, sx1);
            // The chroma end rounds up so that a span of one luma sample still covers a chroma
            // sample: luma 2-3 becomes chroma 1-2, where rounding down would leave nothing.
            const int cx0 = sx0 / 2, cx1 = (sx1 + 1) / 2, cy0 = sy0 / 2, cy1 = (sy1 + 1) / 2;
            const int y = averageOver(frame.planeY(), s.width, sx0, sx1, sy0, sy1);
            const int u = averageOver(frame.planeU(), s.chromaWidth(), cx0, cx1, cy0, cy1);
            const int v = averageOver(frame.planeV(), s.chromaWidth(), cx0, cx1, cy0, cy1);
            image.set(x0 + tx, y0 + ty, rgbFromYuv(y, u, v));
        }
    }
}

PictureSize fittedSize(PictureSize size, int maxSide) {
    // The 1.0 stops small frames from being enlarged. 1920x1080 with a limit of 320 gives 320x180.
    const double scale = std::min({1.0, double(maxSide) / size.width, double(maxSide) / size.height});
    return {std::max(1, static_cast<int>(size.width * scale + 0.5)), std::max(1, static_cast<int>(size.height * scale + 0.5))};
}

ContactSheet::ContactSheet(const std::string &title, PictureSize frameSize, int cellCount) {
    const PictureSize thumb = fittedSize(frameSize, kMaxThumbSide);
    thumbWidth_ = thumb.width;
    thumbHeight_ = thumb.height;
    // Cells are wide enough for a label like "0.25: frame 12345" under a
    // narrow thumbnail.
    cellWidth_ = std::max(thumbWidth_, textWidth("0.000: frame 000000", kLabelScale));
    // At least one column, since setCell divides by it. Seven cells make 5 columns and (7 + 4) / 5
    // = 2 rows.
    columns_ = std::clamp(cellCount, 1, kMaxColumns);
    const int rows = (std::max(cellCount, 1) + columns_ - 1) / columns_;
    const int titleHeight = kLineHeight * kTitleScale;
    const int cellHeight = thumbHeight_ + kLineHeight * kLabelScale;
    const int width = std::max(kMargin + columns_ * (cellWidth_ + kMargin), 2 * kMargin + textWidth(title, kTitleScale));
    const int height = kMargin + titleHeight + rows * (cellHeight + kMargin);
    image_ = RgbImage(width, height, kBackground);
    image_.drawLabel(kMargin, kMargin, title, kTitleScale, kText);
}

void ContactSheet::setCell(int index, const Picture &frame, const std::string &label) {
    const int cellHeight = thumbHeight_ + kLineHeight * kLabelScale;
    // Cells fill row by row: with 5 columns, index 7 is column 2 of row 1, counting from 0.
    const int x = kMargin + (index % columns_) * (cellWidth_ + kMargin);
    const int y = kMargin + kLineHeight * kTitleScale + (index / columns_) * (cellHeight + kMargin);
    drawThumbnail(frame, thumbWidth_, thumbHeight_, image_, x, y);
    image_.drawLabel(x, y + thumbHeight_ + kLabelScale * 2, label, kLabelScale, kText);
}

}  // namespace transhost
