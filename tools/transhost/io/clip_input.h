// One input clip: a y4m file, or stdin for "-".  When the frame count is
// asked for up front, a file is read through once to count its frames;
// stdin is first copied to an anonymous temporary file for that, so memory
// stays bounded by one frame either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "io/byte_stream.h"
#include "io/picture.h"
#include "io/y4m.h"

namespace transhost {

class ClipInput {
public:
    ClipInput(const std::string &path, bool countFrames);
    ~ClipInput();
    ClipInput(const ClipInput &) = delete;
    ClipInput &operator=(const ClipInput &) = delete;

    const std::string &name() const { return name_; }
    const Y4mHeader &header() const { return reader_->header(); }
    // The number of frames, or -1 when it was not counted.
    int64_t frameCount() const { return frameCount_; }

    // How many frames the render takes from this clip, for the message
    // when the clip ends early.
    void expectFrames(int64_t frames) { framesNeeded_ = frames; }

    // Frame k, which must be the next one; a Failure names the clip when it
    // is truncated, malformed or missing.
    void readFrame(int64_t k, Picture &picture);
    void skipFrame(int64_t k);

private:
    void openReader();
    void check(FrameStatus status, const std::string &error, int64_t k) const;

    std::string name_;
    std::FILE *file_ = nullptr;
    bool ownsFile_ = false;
    std::unique_ptr<StdioSource> source_;
    std::unique_ptr<Y4mReader> reader_;
    int64_t frameCount_ = -1;
    int64_t framesNeeded_ = -1;
};

}  // namespace transhost
