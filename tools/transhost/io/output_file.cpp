#include "io/output_file.h"

#include <cerrno>
#include <cstring>

#include "failure.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace transhost {
namespace {

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

bool moveIntoPlace(const std::string &from, const std::string &to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path_(path), name_(path == "-" ? "stdout" : path) {
    if (path == "-") {
        useBinaryMode(stdout);
        file_ = stdout;
        return;
    }
    tempPath_ = path + ".partial-" + std::to_string(processId());
    file_ = std::fopen(tempPath_.c_str(), "wb");
    if (!file_) fail(name_, std::string("cannot create: ") + std::strerror(errno));
}

OutputFile::~OutputFile() {
    if (committed_ || file_ == stdout) return;
    if (file_) std::fclose(file_);
    std::remove(tempPath_.c_str());
}

void OutputFile::write(const uint8_t *bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, file_) != count) fail(name_, std::string("write failed: ") + std::strerror(errno));
}

void OutputFile::commit() {
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0) fail(name_, std::string("write failed: ") + std::strerror(errno));
        committed_ = true;
        return;
    }
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!flushed || closed != 0) fail(name_, std::string("write failed: ") + std::strerror(errno));
    if (!moveIntoPlace(tempPath_, path_)) fail(name_, std::string("cannot move the finished file into place: ") + std::strerror(errno));
    committed_ = true;
}

}  // namespace transhost
