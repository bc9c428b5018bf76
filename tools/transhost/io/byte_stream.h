// Byte sources and sinks for the y4m streams.  The reader works on the
// abstract ByteSource, so a file, a pipe or a block of memory (tests, fuzz
// targets) all feed it the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace transhost {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `count` bytes; fewer only at the end of the stream or on a
    // read error (then `failed()` is true).
    virtual std::size_t read(uint8_t *buffer, std::size_t count) = 0;
    virtual bool failed() const { return false; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `count` bytes; false on a write error.
    virtual bool write(const uint8_t *buffer, std::size_t count) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::size_t read(uint8_t *buffer, std::size_t count) override;

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

class MemorySink final : public ByteSink {
public:
    bool write(const uint8_t *buffer, std::size_t count) override {
        bytes.append(reinterpret_cast<const char *>(buffer), count);
        return true;
    }
    std::string bytes;
};

// A stdio stream; it does not own the FILE.
class StdioSource final : public ByteSource {
public:
    explicit StdioSource(std::FILE *file) : file_(file) {}
    std::size_t read(uint8_t *buffer, std::size_t count) override;
    bool failed() const override { return std::ferror(file_) != 0; }

private:
    std::FILE *file_;
};

class StdioSink final : public ByteSink {
public:
    explicit StdioSink(std::FILE *file) : file_(file) {}
    bool write(const uint8_t *buffer, std::size_t count) override;

private:
    std::FILE *file_;
};

// Puts stdin or stdout into binary mode (a no-op outside Windows, where
// text mode would turn every 0x0A byte of a frame into 0x0D 0x0A).
void useBinaryMode(std::FILE *standardStream);

}  // namespace transhost
