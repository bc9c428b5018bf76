#include "io/byte_stream.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace transhost {

std::size_t MemorySource::read(uint8_t *buffer, std::size_t count) {
    const std::size_t n = std::min(count, size_ - offset_);
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return n;
}

std::size_t StdioSource::read(uint8_t *buffer, std::size_t count) { return std::fread(buffer, 1, count, file_); }

bool StdioSink::write(const uint8_t *buffer, std::size_t count) {
    return std::fwrite(buffer, 1, count, file_) == count;
}

void useBinaryMode(std::FILE *standardStream) {
#ifdef _WIN32
    _setmode(_fileno(standardStream), _O_BINARY);
#else
    (void)standardStream;
#endif
}

}  // namespace transhost
