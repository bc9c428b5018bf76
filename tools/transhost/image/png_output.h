// PNG files through stb_image_write, the same encoder on every target, so
// a contact sheet is the same file on Linux and on Windows.
#pragma once

#include <string>

#include "image/rgb_image.h"

namespace transhost {

// Writes `image` to `path` through a temporary file; throws a Failure.
void writePng(const RgbImage &image, const std::string &path);

}  // namespace transhost
