// Animated WebP files through libwebp's animation encoder (libwebpmux).
// Frames are stored lossless: the file shows exactly the RGB the contact
// sheets show (the BT.601 conversion of image/colour.h), with no second
// chroma subsampling or compression artefacts on the thin lines and hard
// edges transitions draw.  A build without libwebp (the Windows one: the
// toolchain has no libwebp for it) has no WebP output; the writer then
// fails with a message that says so and what to use instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/picture.h"
#include "io/y4m.h"

#include "io/output_file.h"

namespace transhost {

bool webpOutputAvailable();
// Why there are no animations, in the user's words, where there is no WebP
// output: "this transhost makes no animations (...)".
std::string noWebpOutputText();
// Throws a Failure naming `path` when there is no WebP output, which names
// the contact sheet and the y4m render to use instead.
void requireWebpOutput(const std::string &path);
// Whether `path` names a WebP file: it ends in ".webp", in any case.
bool isWebpPath(const std::string &path);

// A looping animation of a render of `frames` pictures of `frameSize` at
// `rate`, written to `out` (which commit() commits).
// It takes every frame, or every stride-th one (and the last) when there
// are more than a few hundred or they are too short for a browser to show,
// and plays at the clip's speed.  Pictures with a side above 640 are
// scaled down.  The last frame stays a second before the loop restarts, so
// the end of the transition can be seen.
class AnimationWriter {
public:
    AnimationWriter(OutputFile &out, PictureSize frameSize, Ratio rate, int64_t frames);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter &) = delete;
    AnimationWriter &operator=(const AnimationWriter &) = delete;

    // Whether frame k of the render goes into the animation.
    bool wants(int64_t k) const;
    // The frames of the render that go into the animation, in order.
    std::vector<int64_t> wantedFrames() const;
    // Adds frame k; frames come in order, each of them wanted.
    void addFrame(int64_t k, const Picture &frame);
    // Encodes the last frame and moves the whole file into place.
    void commit();

    PictureSize size() const { return size_; }
    int64_t frameCount() const { return (frames_ + stride_ - 1) / stride_ + ((frames_ - 1) % stride_ ? 1 : 0); }

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    PictureSize size_;
    int64_t frames_ = 0, stride_ = 1;
    double frameMilliseconds_ = 0.0;
};

}  // namespace transhost
