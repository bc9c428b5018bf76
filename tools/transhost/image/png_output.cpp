#include "image/png_output.h"

#include <exception>

#include "failure.h"
#include "io/output_file.h"

// The encoder's definitions live in this file only, with internal linkage,
// and without its stdio functions: the bytes go through OutputFile.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace transhost {
namespace {

// The encoder hands over the whole file at once.  A write failure is kept
// and rethrown after the encoder has freed its buffer.
struct PngSink {
    OutputFile &out;
    std::exception_ptr failure;
};

void writeEncoded(void *context, void *data, int size) {
    auto &sink = *static_cast<PngSink *>(context);
    try {
        sink.out.write(static_cast<const uint8_t *>(data), static_cast<std::size_t>(size));
    } catch (...) {
        sink.failure = std::current_exception();
    }
}

}  // namespace

void writePng(const RgbImage &image, OutputFile &out) {
    PngSink sink{out, nullptr};
    const int written = stbi_write_png_to_func(writeEncoded, &sink, image.width, image.height, 3,
                                               image.pixels.data(), image.width * 3);
    if (sink.failure) std::rethrow_exception(sink.failure);
    if (!written) fail(out.name(), "cannot encode PNG (out of memory)");
    out.commit();
}

}  // namespace transhost
