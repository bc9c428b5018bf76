#include "image/png_output.h"

#include "failure.h"
#include "io/output_file.h"

#ifdef TRANSHOST_HAVE_PNG
#include <png.h>
#endif

namespace transhost {

#ifdef TRANSHOST_HAVE_PNG

bool pngOutputAvailable() { return true; }

void requirePngOutput(const std::string &) {}

void writePng(const RgbImage &image, OutputFile &out) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_stdio(&png, out.stream(), 0, image.pixels.data(), image.width * 3, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        fail(out.name(), "cannot write PNG: " + why);
    }
    out.commit();
}

#else

bool pngOutputAvailable() { return false; }

void requirePngOutput(const std::string &path) {
    fail(path, "this build of transhost has no PNG output (built without libpng)");
}

void writePng(const RgbImage &, OutputFile &out) { requirePngOutput(out.name()); }

#endif

}  // namespace transhost
