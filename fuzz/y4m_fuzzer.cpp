// libFuzzer target: transhost's y4m reader over an input held in memory.
// Whatever the input, the reader must end with a frame count, a clean end
// or a one-line error message; every frame it hands out has the header's
// size; every header it accepts survives being written and read again.
// Memory stays bounded by the input, not by the sizes a header claims
// (scripts/fuzz sets the allocation limit).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/byte_stream.h"
#include "io/picture.h"
#include "io/y4m.h"

namespace {

void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void checkError(const std::string &error) {
    if (error.empty() || error.find('\n') != std::string::npos) fail("not a one-line error", error);
}

void checkRoundTrip(const transhost::Y4mHeader &header) {
    const std::string line = transhost::formatY4mHeader(header);
    if (line.size() > transhost::kMaxLineBytes + 1 || line.back() != '\n') fail("written header", line);
    transhost::Y4mHeader again;
    std::string error;
    if (!transhost::parseY4mHeader(std::string_view(line).substr(0, line.size() - 1), again, error))
        fail("written header not readable", line + error);
    if (!(again.size == header.size) || !(again.rate == header.rate) || !(again.aspect == header.aspect) ||
        (!header.chroma.empty() && again.chroma != header.chroma))
        fail("written header reads back differently", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    transhost::MemorySource source(data, size);
    transhost::Y4mReader reader(source);
    std::string error;
    if (!reader.readHeader(error)) {
        checkError(error);
        return 0;
    }
    const transhost::Y4mHeader &header = reader.header();
    const transhost::PictureSize s = header.size;
    if (s.width < 1 || s.height < 1 || s.width > transhost::kMaxSide || s.height > transhost::kMaxSide ||
        int64_t{s.width} * s.height > transhost::kMaxLumaSamples)
        fail("accepted size", std::to_string(s.width) + "x" + std::to_string(s.height));
    checkRoundTrip(header);

    transhost::Picture picture;
    for (int64_t frame = 0;; ++frame) {
        // Alternate between keeping and skipping the samples: both paths.
        const transhost::FrameStatus status =
            frame % 2 == 0 ? reader.readFrame(picture, error) : reader.skipFrame(error);
        if (status == transhost::FrameStatus::End) return 0;
        if (status == transhost::FrameStatus::Error) {
            checkError(error);
            return 0;
        }
        if (reader.framesRead() != frame + 1) fail("frame count", std::to_string(reader.framesRead()));
        if (frame % 2 == 0 && (!(picture.size() == s) || picture.byteCount() != s.frameBytes()))
            fail("frame size", std::to_string(picture.byteCount()));
    }
}
