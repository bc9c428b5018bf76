/*
 * Encodes rendered frames as a looping WebP animation through libwebp; without the library, the
 * same functions exist but the writer's constructor throws. The constructor chooses a stride from
 * the frame count and rate, and wantedFrames or wants tells which frames to pass to addFrame.
 * Those must arrive in rising order, because libwebp expects timestamps that do not go backwards.
 * A final commit closes the animation and writes the file.
 */
#include "image/webp_output.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "failure.h"
#include "image/contact_sheet.h"
#include "image/rgb_image.h"
#include "io/output_file.h"

#ifdef TRANSHOST_HAVE_WEBP
#include <webp/encode.h>
#include <webp/mux.h>
#endif

namespace transhost {
namespace {

constexpr int kMaxAnimationSide = 640;
// More frames than this are strided: a longer animation costs encoding
// time and megabytes without showing more of a transition.
constexpr int64_t kMaxAnimationFrames = 250;
// Browsers show frames shorter than about 10 ms for 100 ms; frames of at
// least 20 ms keep the animation at the clip's speed.
constexpr double kMinFrameMilliseconds = 20.0;
// Added after the last frame's own time, so that the end of the transition stays in view before
// the loop restarts.
constexpr int kHoldLastMilliseconds = 1000;

#ifdef TRANSHOST_HAVE_WEBP
// libwebp's buffers, released on every path out.
struct OwnedPicture {
    WebPPicture picture;
    ~OwnedPicture() { WebPPictureFree(&picture); }
};
struct OwnedData {
    WebPData data;
    ~OwnedData() { WebPDataClear(&data); }
};
#endif

}  // namespace

// Ignores case by lowering the path's characters against a lower-case suffix, so "OUT.WebP"
// matches. The cast is needed because tolower is undefined for negative char values.
bool isWebpPath(const std::string &path) {
    constexpr std::string_view suffix = ".webp";
    if (path.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char s, char c) { return s == std::tolower(static_cast<unsigned char>(c)); });
}

std::string noWebpOutputText() {
#ifdef _WIN32
    return "this transhost makes no animations (the Windows build has no WebP encoder)";
#else
    return "this transhost makes no animations (it was built without libwebp, the WebP encoder)";
#endif
}

#ifdef TRANSHOST_HAVE_WEBP

bool webpOutputAvailable() { return true; }

void requireWebpOutput(const std::string &) {}

struct AnimationWriter::Encoder {
    explicit Encoder(OutputFile &out) : out(out) {}
    ~Encoder() {
        // Still null when the writer's constructor throws before creating the encoder; encoder_ is
        // destroyed in that case too.
        if (animation) WebPAnimEncoderDelete(animation);
    }
    int timestamp(int64_t k, double frameMilliseconds) const {
        // Each time is rounded from k itself, not summed from rounded durations, so errors do not
        // build up: at 30 fps, frames 1, 2 and 3 fall at 33, 67 and 100 ms.
        return static_cast<int>(std::llround(static_cast<double>(k) * frameMilliseconds));
    }
    void add(WebPPicture *picture, int timestampMs) {
        if (!WebPAnimEncoderAdd(animation, picture, timestampMs, &config))
            fail(out.name(), std::string("cannot encode WebP: ") + WebPAnimEncoderGetError(animation));
    }

    OutputFile &out;
    WebPAnimEncoder *animation = nullptr;
    WebPConfig config;
    RgbImage rgb;
};

AnimationWriter::AnimationWriter(OutputFile &out, PictureSize frameSize, Ratio rate, int64_t frames)
    : encoder_(std::make_unique<Encoder>(out)), size_(fittedSize(frameSize, kMaxAnimationSide)), frames_(frames) {
    frameMilliseconds_ = 1000.0 * rate.den / rate.num;
    const auto atLeast = [](double v) { return static_cast<int64_t>(std::ceil(v)); };
    // The strictest limit wins. 600 frames at 60 fps need ceil(600 / 250) = 3 for the count and
    // ceil(20 / 16.67) = 2 for the duration, so every third frame is taken.
    stride_ = std::max({int64_t{1}, atLeast(static_cast<double>(frames) / kMaxAnimationFrames),
                        atLeast(kMinFrameMilliseconds / frameMilliseconds_)});
    // The hold is included because commit adds it to the final timestamp, which must fit an int as
    // well.
    if (static_cast<double>(frames) * frameMilliseconds_ + kHoldLastMilliseconds > INT_MAX)
        fail(out.name(), "too long for a WebP animation (its timestamps are milliseconds in 31 bits)");

    WebPAnimEncoderOptions options;
    // Level 1 of the lossless preset, on a scale of 0 to 9, favours encoding speed over file size.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder_->config) ||
        !WebPConfigLosslessPreset(&encoder_->config, 1))
        fail(out.name(), "libwebp does not match the version transhost was built with");
    options.anim_params.loop_count = 0;  // for ever
    encoder_->animation = WebPAnimEncoderNew(size_.width, size_.height, &options);
    if (!encoder_->animation) fail(out.name(), "cannot start a WebP animation: out of memory");
    encoder_->rgb = RgbImage(size_.width, size_.height, Rgb{0, 0, 0});
}

AnimationWriter::~AnimationWriter() = default;

// The last frame is taken even off the stride, so the animation ends where the clip does: 10
// frames with a stride of 4 give 0, 4, 8 and 9.
bool AnimationWriter::wants(int64_t k) const { return k % stride_ == 0 || k == frames_ - 1; }

std::vector<int64_t> AnimationWriter::wantedFrames() const {
    std::vector<int64_t> frames;
    for (int64_t k = 0; k < frames_; ++k)
        if (wants(k)) frames.push_back(k);
    return frames;
}

void AnimationWriter::addFrame(int64_t k, const Picture &frame) {
    Encoder &e = *encoder_;
    // The one RGB buffer is reused for each frame; the thumbnail covers it completely, so nothing
    // of the previous frame remains.
    drawThumbnail(frame, size_.width, size_.height, e.rgb, 0, 0);
    OwnedPicture owned;
    WebPPicture &picture = owned.picture;
    if (!WebPPictureInit(&picture)) fail(e.out.name(), "libwebp does not match the version transhost was built with");
    // Set before the import, which then fills the ARGB buffer that lossless encoding works from;
    // the import also needs the width and height.
    picture.use_argb = 1;
    picture.width = size_.width;
    picture.height = size_.height;
    if (!WebPPictureImportRGB(&picture, e.rgb.pixels.data(), size_.width * 3))
        fail(e.out.name(), "cannot encode WebP: out of memory");
    // The time comes from the clip's frame number, not from a count of added frames, so skipping
    // frames does not change the speed.
    e.add(&picture, e.timestamp(k, frameMilliseconds_));
}

void AnimationWriter::commit() {
    Encoder &e = *encoder_;
    // A null picture tells libwebp that the animation ends at this time, which gives the last
    // frame its duration.
    e.add(nullptr, e.timestamp(frames_, frameMilliseconds_) + kHoldLastMilliseconds);
    OwnedData owned;
    // Initialised before assembling, so that the destructor has a valid value to clear if assembly
    // fails.
    WebPDataInit(&owned.data);
    if (!WebPAnimEncoderAssemble(e.animation, &owned.data))
        fail(e.out.name(), std::string("cannot assemble WebP: ") + WebPAnimEncoderGetError(e.animation));
    e.out.write(owned.data.bytes, owned.data.size);
    e.out.commit();
}

#else

bool webpOutputAvailable() { return false; }

void requireWebpOutput(const std::string &path) {
    // Suggests a sheet beside the requested file: out.webp becomes out.png, and a path without the
    // suffix just gets .png added.
    const std::string sheet =
        (isWebpPath(path) ? path.substr(0, path.size() - std::string_view(".webp").size()) : path) + ".png";
    fail(path, noWebpOutputText() + "; write a contact sheet instead (-o " + sheet +
                   "), or render the transition as y4m (transhost render ... -o out.y4m) and make a video of it "
                   "with ffmpeg");
}

struct AnimationWriter::Encoder {};

// requireWebpOutput ends in fail and so throws for any path; no writer is ever constructed here,
// and the members below exist so that callers link.
AnimationWriter::AnimationWriter(OutputFile &out, PictureSize, Ratio, int64_t) { requireWebpOutput(out.name()); }
AnimationWriter::~AnimationWriter() = default;
bool AnimationWriter::wants(int64_t) const { return false; }
std::vector<int64_t> AnimationWriter::wantedFrames() const { return {}; }
void AnimationWriter::addFrame(int64_t, const Picture &) {}
void AnimationWriter::commit() {}

#endif

}  // namespace transhost
