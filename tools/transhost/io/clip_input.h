// One input clip: a y4m file, or stdin for "-", read once from its start to
// the last frame a render takes; nothing is ever rewound.
//
// A regular file (a seekable stdin too) is counted without reading it: its
// frames are its size after the header divided by the bytes of one frame,
// a FRAME line as long as the first one plus the picture.  Reading then
// confirms that every FRAME line has that length.  Any other stream (a
// pipe, a process substitution, a terminal) can only be counted by reading
// it, so when its count is needed its frames are first copied into an
// unlinked temporary file in $TMPDIR (the system's temporary folder on
// Windows), which is then read in its place.
//
// Frames of a file whose layout is known (and of such a temporary copy) are
// not copied at all where the system can map files: each one is a view of
// the file's own pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/byte_stream.h"
#include "io/picture.h"
#include "io/source_frame.h"
#include "io/y4m.h"

namespace transhost {

class ClipInput {
public:
    // Opens the clip and reads its header; throws a Failure naming it.
    explicit ClipInput(const std::string &path);
    ~ClipInput();
    ClipInput(const ClipInput &) = delete;
    ClipInput &operator=(const ClipInput &) = delete;

    const std::string &name() const { return name_; }
    const Y4mHeader &header() const { return header_; }
    bool isFile() const { return source_->isRegularFile(); }

    // The frame count of a file whose size is a whole number of frames, or
    // -1; reading nothing.
    int64_t knownFrameCount() const { return frameCount_; }
    // The frame count for a render that takes all frames the clips have, up
    // to `limit` (-1: no limit): a file's from its layout (then confirmed
    // frame by frame), a stream's by copying up to `limit` frames to a
    // temporary file.  Throws a Failure that names --frames when there is
    // no count.
    int64_t countFrames(int64_t limit);

    // How many frames the render takes from this clip, for the message
    // when the clip ends early.
    void expectFrames(int64_t frames) { framesNeeded_ = frames; }

    // Frame k, which must be the next one; a Failure names the clip when it
    // is truncated, malformed or missing.
    void readFrame(int64_t k, SourceFrame &frame);
    void skipFrame(int64_t k);

private:
    void measureLayout();
    void viewFrom(FileSource &file, int64_t firstLineAt, std::size_t lineBytes);
    int64_t viewedLineAt(int64_t k) const;
    bool showView(int64_t k, SourceFrame &frame);
    void stopViewing(int64_t k);
    int64_t spool(int64_t limit);
    void check(FrameStatus status, const std::string &error, int64_t k) const;

    std::string name_;
    std::unique_ptr<FileSource> source_, spool_;
    std::unique_ptr<Y4mReader> reader_;
    Y4mHeader header_;
    int64_t frameCount_ = -1;
    std::string layoutError_;        // why a file has no count
    std::size_t layoutLineBytes_ = 0;     // of frame 0's FRAME line in a counted file
    std::size_t confirmedLineBytes_ = 0;  // what every FRAME line must have, when the count rests on it
    int64_t framesNeeded_ = -1;
    // While frames are views: the file they are views of, where frame 0's
    // FRAME line starts in it, and that line's bytes.
    FileSource *viewed_ = nullptr;
    int64_t firstLineAt_ = 0;
    std::size_t viewLineBytes_ = 0;
};

}  // namespace transhost
