// An output that never looks complete before it is: a file is written
// under a temporary name beside it and renamed into place by commit();
// without a commit the temporary file is removed.  "-" is stdout (binary).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/byte_stream.h"

namespace transhost {

class OutputFile {
public:
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const std::string &name() const { return name_; }
    std::FILE *stream() const { return file_; }

    // Writes all bytes or throws a Failure naming the output.
    void write(const uint8_t *bytes, std::size_t count);
    ByteSink &sink() { return sink_; }

    // Flushes, closes and moves the file into place; throws on failure.
    void commit();

private:
    class CheckedSink final : public ByteSink {
    public:
        explicit CheckedSink(OutputFile &out) : out_(out) {}
        bool write(const uint8_t *bytes, std::size_t count) override {
            out_.write(bytes, count);
            return true;
        }

    private:
        OutputFile &out_;
    };

    std::string path_, tempPath_, name_;
    std::FILE *file_ = nullptr;
    CheckedSink sink_{*this};
    bool committed_ = false;
};

}  // namespace transhost
