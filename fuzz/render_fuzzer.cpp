// libFuzzer target: one render call per input, its transition, geometry,
// pitches and timing read from the input as a stream of little-endian
// 32-bit words (zeros once the input runs out), on fenced frames.  Any
// fault, sanitizer report or failed check aborts with the case printed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/fenced_render.h"

namespace {

class InputWords {
public:
    InputWords(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    uint32_t operator()() {
        uint32_t word = 0;
        for (int k = 0; k < 4 && offset_ < size_; ++k) word |= static_cast<uint32_t>(data_[offset_++]) << (8 * k);
        return word;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    InputWords words(data, size);
    const fadetype::test::RenderCase c = fadetype::test::drawRenderCase(words, 127);
    const std::string failure = fadetype::test::renderFenced(c);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", fadetype::test::describe(c).c_str(), failure.c_str());
        std::abort();
    }
    return 0;
}
