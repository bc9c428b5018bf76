// PNG files through libpng.  A build without libpng (the Windows one: the
// toolchain has no libpng for it) has no PNG output; writePng then fails
// with a message that says so.
#pragma once

#include <string>

#include "image/rgb_image.h"
#include "io/output_file.h"

namespace transhost {

bool pngOutputAvailable();
// Throws a Failure naming `path` when there is no PNG output.
void requirePngOutput(const std::string &path);

// Writes `image` to `out` and commits it; throws a Failure.
void writePng(const RgbImage &image, OutputFile &out);

}  // namespace transhost
