// A contact sheet: a title line, then a grid of labelled thumbnails of
// rendered frames (up to five a row).
#pragma once

#include <string>

#include "io/picture.h"
#include "image/rgb_image.h"

namespace transhost {

class ContactSheet {
public:
    ContactSheet(const std::string &title, PictureSize frameSize, int cellCount);

    // Draws a thumbnail of `frame` (of the sheet's frame size) into cell
    // `index` with `label` under it.
    void setCell(int index, const Picture &frame, const std::string &label);

    const RgbImage &image() const { return image_; }

private:
    int columns_, thumbWidth_, thumbHeight_, cellWidth_;
    RgbImage image_;
};

// `size` scaled down, keeping its shape, so that no side exceeds `maxSide`.
PictureSize fittedSize(PictureSize size, int maxSide);

// A box-filtered RGB thumbnail of `frame`, `width` x `height` pixels, drawn
// into `image` with its top left corner at (x0, y0).
void drawThumbnail(const Picture &frame, int width, int height, RgbImage &image, int x0, int y0);

}  // namespace transhost
