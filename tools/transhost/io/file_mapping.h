// A private view of a range of a file's bytes, for reading frames without
// copying them: the pages are the file's own pages in the page cache, and a
// write through the view (a module that scribbles on its source frames)
// changes only this process's copy of the page, never the file.
//
// Mapping is POSIX only; elsewhere available() is false and readers copy.
// A file that shrinks under a view would fault the reader, so the first
// view installs a SIGBUS handler.  A fault at an address inside a live view
// removes the files listed for removal on a signal, says in one line that
// an input shrank, and exits with 1; any other SIGBUS (a module's own)
// removes those files and then takes the action it would have had.
#pragma once

#include <cstddef>
#include <cstdint>

namespace transhost {

class FileMapping {
public:
    static bool available();

    FileMapping() = default;
    ~FileMapping() { release(); }
    FileMapping(FileMapping &&other) noexcept { *this = static_cast<FileMapping &&>(other); }
    FileMapping &operator=(FileMapping &&other) noexcept;
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    // Maps `count` bytes of `fd` from `offset` and reads its pages in;
    // false with errno set when the system refuses.
    bool map(int fd, int64_t offset, std::size_t count);
    void release();

    uint8_t *data() const { return data_; }

private:
    uint8_t *data_ = nullptr;  // the first requested byte
    void *base_ = nullptr;     // the page-aligned start of the view
    std::size_t baseBytes_ = 0;
    int slot_ = -1;  // in the list of live views the SIGBUS handler reads
};

}  // namespace transhost
