#include "io/clip_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "failure.h"

namespace transhost {
namespace {

std::FILE *spoolToTemporaryFile(std::FILE *in, const std::string &name) {
    std::FILE *spool = std::tmpfile();
    if (!spool) fail(name, std::string("cannot create a temporary file to count its frames (give --frames): ") + std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        if (std::fwrite(buffer.data(), 1, n, spool) != n) {
            std::fclose(spool);
            fail(name, "cannot copy to a temporary file to count its frames (give --frames)");
        }
    }
    if (std::ferror(in)) {
        std::fclose(spool);
        fail(name, "read error");
    }
    std::rewind(spool);
    return spool;
}

}  // namespace

ClipInput::ClipInput(const std::string &path, bool countFrames) : name_(path == "-" ? "stdin" : path) {
    if (path == "-") {
        useBinaryMode(stdin);
        file_ = countFrames ? spoolToTemporaryFile(stdin, name_) : stdin;
        ownsFile_ = countFrames;
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) fail(name_, "is a directory, not a y4m stream");
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) fail(name_, std::string("cannot open: ") + std::strerror(errno));
        ownsFile_ = true;
    }
    openReader();
    if (!countFrames) return;
    std::string error;
    int64_t count = 0;
    for (FrameStatus status; (status = reader_->skipFrame(error)) != FrameStatus::End; ++count) check(status, error, count);
    frameCount_ = count;
    std::rewind(file_);
    openReader();
}

ClipInput::~ClipInput() {
    if (ownsFile_) std::fclose(file_);
}

void ClipInput::openReader() {
    source_ = std::make_unique<StdioSource>(file_);
    reader_ = std::make_unique<Y4mReader>(*source_);
    std::string error;
    if (!reader_->readHeader(error)) fail(name_, error);
}

void ClipInput::check(FrameStatus status, const std::string &error, int64_t k) const {
    if (status == FrameStatus::Error) fail(name_, error);
    if (status == FrameStatus::End)
        fail(name_, "has only " + std::to_string(k) + " frames" +
                        (framesNeeded_ > k ? ", " + std::to_string(framesNeeded_) + " are needed" : ""));
}

void ClipInput::readFrame(int64_t k, Picture &picture) {
    std::string error;
    check(reader_->readFrame(picture, error), error, k);
}

void ClipInput::skipFrame(int64_t k) {
    std::string error;
    check(reader_->skipFrame(error), error, k);
}

}  // namespace transhost
