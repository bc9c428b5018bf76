// PNG files through stb_image_write, the same encoder on every target, so
// a contact sheet is the same file on Linux and on Windows.
#pragma once

#include <string>

#include "image/rgb_image.h"
#include "io/output_file.h"

namespace transhost {

// Writes `image` to `out` and commits it; throws a Failure.
void writePng(const RgbImage &image, OutputFile &out);

}  // namespace transhost
