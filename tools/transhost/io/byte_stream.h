// Byte sources and sinks for the y4m streams.  The reader works on the
// abstract ByteSource, so a file, a pipe or a block of memory (tests, fuzz
// targets) all feed it the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace transhost {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `count` bytes; fewer only at the end of the stream or on a
    // read error (then `failed()` is true).
    virtual std::size_t read(uint8_t *buffer, std::size_t count) = 0;
    // Moves past up to `count` bytes and returns how many it passed; fewer
    // only where read() would deliver fewer.
    virtual std::size_t skip(std::size_t count);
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

// A file descriptor: a file, a pipe or a device.  Short reads (the y4m
// lines) are served from a buffer; long ones (frames) go straight from the
// descriptor into the caller's memory, one system call for a frame of a
// file.  A regular file is skipped by seeking.
class FileSource final : public ByteSource {
public:
    // Reads `fd`, closing it at the end when `owned`.
    FileSource(int fd, bool owned);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::size_t read(uint8_t *buffer, std::size_t count) override;
    std::size_t skip(std::size_t count) override;
    bool failed() const override { return errorNumber_ != 0; }

    // A regular file (or a seekable stdin) has a size; its bytes from the
    // next one to be read are fileSize() - position().
    bool isRegularFile() const { return regular_; }
    int64_t fileSize() const;
    int64_t position() const { return position_; }
    // Up to `count` of the next bytes, without moving past them.
    std::size_t peek(uint8_t *buffer, std::size_t count);
    int descriptor() const { return fd_; }

private:
    std::size_t readDescriptor(uint8_t *buffer, std::size_t count);
    void refill();

    int fd_;
    bool owned_, regular_ = false;
    int64_t position_ = 0;  // of the next byte handed out
    int errorNumber_ = 0;
    bool ended_ = false;
    std::vector<uint8_t> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // the buffered bytes
};

// Grows the buffer of `fd` when it is a pipe (Linux; elsewhere, or when the
// system refuses, nothing changes), so that a frame crosses it in a few
// large steps, with few wake-ups of the program at the other end.
void widenPipe(int fd);

// Opens `path` for reading as a descriptor that no child process inherits;
// -1 with errno set on failure.
int openForReading(const std::string &path);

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
