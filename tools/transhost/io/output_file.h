// An output that never harms a file and never looks complete before it is.
//
// A regular file, new or existing, is written under a temporary name in its
// folder and renamed into place by commit(), keeping an existing file's
// permission bits; through a symbolic link, the link's final target is what
// gets replaced, and the link stays.  Without a commit, and when SIGINT,
// SIGTERM or SIGHUP stop the process, the temporary file is removed.  A
// device, FIFO or other non-regular file is opened and written directly.
// No child process inherits the file (a module may start some).
// "-" is stdout (binary; the one io/kept_stdout.h keeps apart from a
// module's prints), refused when it is a terminal.
//
// The constructor checks everything that can be checked before any work:
// an empty name, a directory, a name or path too long, a folder where no
// file can be made, an existing file that is not writable, and an output
// that is one of `inputs` (the same file: device and inode; "-" in inputs
// is stdin).  So a command makes its OutputFile before it reads a frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/byte_stream.h"

namespace transhost {

class OutputFile {
public:
    explicit OutputFile(const std::string &path, const std::vector<std::string> &inputs = {});
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The output as given ("stdout" for "-"), for messages.
    const std::string &name() const { return name_; }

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

    void openStdout(const std::vector<std::string> &inputs);
    void openTemporaryIn(const std::string &folder, int keepMode);

    std::string name_, target_, tempPath_;  // tempPath_ empty: written directly
    std::FILE *file_ = nullptr;
    CheckedSink sink_{*this};
    int removalSlot_ = -1;
    bool committed_ = false;
};

}  // namespace transhost
