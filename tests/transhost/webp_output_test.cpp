// Animated WebP output: decoded back with libwebp's own demuxer, the file
// holds every wanted frame with the RGB the contact sheets show, bit for
// bit, at the clip's timestamps, and loops.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/demux.h>

#include "image/contact_sheet.h"
#include "failure.h"
#include "image/demo_clips.h"
#include "image/webp_output.h"
#include "io/output_file.h"

namespace transhost {
namespace {

struct DecodedFrame {
    int timestampMs;  // when the frame ends
    std::vector<uint8_t> rgba;
};

// The -1 stands until the decoder has opened the file, so a file it refuses shows up as loop count
// -1 and no frames, which cannot be mistaken for the 0 that WebP uses for looping forever.
struct DecodedAnimation {
    int width = 0, height = 0, loopCount = -1;
    std::vector<DecodedFrame> frames;
};

DecodedAnimation decode(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The decoder reads straight from this buffer, since WebPData holds only a pointer and a
    // length, so the bytes must stay alive until the decoder is deleted.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    DecodedAnimation animation;
    if (!decoder) return animation;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    animation.width = static_cast<int>(info.canvas_width);
    animation.height = static_cast<int>(info.canvas_height);
    animation.loopCount = static_cast<int>(info.loop_count);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        // The pixels belong to the decoder and are overwritten by its next frame, hence the copy.
        // Each is a full canvas of four bytes a pixel, however small the area the file stores for
        // that frame.
        animation.frames.push_back({timestamp, {pixels, pixels + std::size_t{4} * info.canvas_width * info.canvas_height}});
    }
    WebPAnimDecoderDelete(decoder);
    return animation;
}

Picture demoFrame(PictureSize size, int64_t k) {
    Picture picture(size);
    drawPatternFrame(picture, k);
    return picture;
}

// The RGB of `frame` as the contact sheets convert it, as RGBA.
std::vector<uint8_t> expectedRgba(const Picture &frame, PictureSize size) {
    // Drawing the thumbnail at the wanted size lets one helper serve both cases: at the picture's
    // own size nothing is scaled, and at a smaller size the averaging is part of the expected
    // result.
    RgbImage rgb(size.width, size.height, Rgb{0, 0, 0});
    drawThumbnail(frame, size.width, size.height, rgb, 0, 0);
    std::vector<uint8_t> rgba;
    // Three bytes in, four out: the alpha is always 255, so a frame stored with any transparency
    // fails the comparison.
    for (std::size_t i = 0; i < rgb.pixels.size(); i += 3)
        rgba.insert(rgba.end(), {rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2], 255});
    return rgba;
}

std::string tempPath(const std::string &name) {
    return (std::filesystem::temp_directory_path() / ("transhost-webp-test-" + name)).string();
}

TEST(AnimationWriter, StoresEveryFrameLosslesslyAtTheClipTimestampsAndHoldsTheLast) {
    const PictureSize size{37, 21};  // odd sides: the chroma covers half samples
    const std::string path = tempPath("five.webp");
    OutputFile out(path);
    AnimationWriter writer(out, size, Ratio{25, 1}, 5);
    EXPECT_EQ(writer.size(), size);
    for (int64_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(writer.wants(k));
        writer.addFrame(k, demoFrame(size, k));
    }
    // The file is read at its final path only after the commit, which is what puts it there.
    writer.commit();

    const DecodedAnimation animation = decode(path);
    std::filesystem::remove(path);
    EXPECT_EQ(animation.width, size.width);
    EXPECT_EQ(animation.height, size.height);
    EXPECT_EQ(animation.loopCount, 0);
    ASSERT_EQ(animation.frames.size(), 5u);
    // At 25 frames a second a frame lasts 40 ms, and the decoder reports when each one ends. The
    // last ends at 200 ms plus the extra second it is held, so 1200.
    const int endsMs[] = {40, 80, 120, 160, 200 + 1000};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(animation.frames[k].timestampMs, endsMs[k]) << "frame " << k;
        EXPECT_EQ(animation.frames[k].rgba, expectedRgba(demoFrame(size, k), size)) << "frame " << k;
    }
}

TEST(AnimationWriter, ScalesLargePicturesDownToSixHundredFortyASide) {
    const PictureSize size{1280, 720};
    const std::string path = tempPath("scaled.webp");
    OutputFile out(path);
    AnimationWriter writer(out, size, Ratio{30000, 1001}, 1);
    // The longer side comes down to 640 and the other follows in proportion: 720 * 640 / 1280 =
    // 360.
    ASSERT_EQ(writer.size(), (PictureSize{640, 360}));
    writer.addFrame(0, demoFrame(size, 0));
    writer.commit();
    const DecodedAnimation animation = decode(path);
    std::filesystem::remove(path);
    ASSERT_EQ(animation.frames.size(), 1u);
    EXPECT_EQ(animation.frames[0].rgba, expectedRgba(demoFrame(size, 0), {640, 360}));
    OutputFile portrait(path);
    // In an upright picture the height is the longer side, so the width becomes 360 * 640 / 1280 =
    // 180.
    EXPECT_EQ(AnimationWriter(portrait, {360, 1280}, Ratio{25, 1}, 1).size(), (PictureSize{180, 640}));
}

struct StrideCase {
    int64_t frames;
    Ratio rate;
    int64_t stride;  // frames 0, stride, 2 stride, ... and the last are wanted
};

// The cases fit a stride that keeps about 250 frames and shows each for at least 20 ms. 251 frames
// need stride 2, and 600 need 3. At 60 a second a frame lasts under 17 ms, so stride 2; at 1000 a
// second, 20 frames make up 20 ms.
TEST(AnimationWriter, StridesLongRendersAndFramesTooShortToShow) {
    const StrideCase cases[] = {
        {1, {25, 1}, 1},     {250, {25, 1}, 1},  {251, {25, 1}, 2},      {600, {25, 1}, 3},
        {100, {50, 1}, 1},   {100, {60, 1}, 2},  {100, {1000, 1}, 20},   {100000, {25, 1}, 400},
        {10, {1, 1000}, 1},
    };
    for (const StrideCase &c : cases) {
        const std::string path = tempPath("stride.webp");
        OutputFile out(path);
        const AnimationWriter writer(out, {16, 16}, c.rate, c.frames);
        int64_t wanted = 0;
        for (int64_t k = 0; k < c.frames; ++k) {
            // The last frame is wanted even off the stride: of 600 frames at stride 3, that is 0
            // to 597 and then 599, 201 in all.
            const bool expected = k % c.stride == 0 || k == c.frames - 1;
            if (writer.wants(k) != expected) {
                ADD_FAILURE() << c.frames << " frames at " << c.rate.num << ":" << c.rate.den << ": frame " << k;
                // One wrong frame is enough to report; without the break a wrong stride could log
                // a failure for many of the 100000 frames.
                break;
            }
            wanted += expected;
        }
        EXPECT_EQ(writer.frameCount(), wanted) << c.frames << " frames at " << c.rate.num << ":" << c.rate.den;
    }
}

TEST(AnimationWriter, LeavesNoFileWithoutACommitAndRefusesTimestampsBeyondThirtyOneBits) {
    const std::string path = tempPath("uncommitted.webp");
    {
        OutputFile out(path);
        AnimationWriter writer(out, {16, 16}, Ratio{25, 1}, 3);
        // One of three announced frames is added and nothing is committed; leaving the block
        // destroys the writer before the output file it refers to.
        writer.addFrame(0, demoFrame({16, 16}, 0));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // Looks for the name anywhere in the directory's entries, so a partial file left under a
    // longer name is caught as well.
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().find("transhost-webp-test-uncommitted"), std::string::npos)
            << entry.path();
    {
        OutputFile out(path);
        // Each frame lasts 1000 s, so 3000 of them end at 3,000,000,000 ms, above the
        // 2,147,483,647 that 31 bits hold. The constructor must refuse, before any frame is
        // rendered.
        EXPECT_THROW(AnimationWriter(out, {16, 16}, Ratio{1, 1000}, 3000), Failure);  // 35 days of frames
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WebpPath, IsRecognisedByItsEndingInAnyCase) {
    EXPECT_TRUE(isWebpPath("a.webp"));
    EXPECT_TRUE(isWebpPath("dir/A.WebP"));
    // The ending alone counts as a match, while "webp" below lacks the dot and does not.
    EXPECT_TRUE(isWebpPath(".webp"));
    EXPECT_FALSE(isWebpPath("a.png"));
    EXPECT_FALSE(isWebpPath("webp"));
    EXPECT_FALSE(isWebpPath("a.webp.png"));
    EXPECT_FALSE(isWebpPath(""));
}

}  // namespace
}  // namespace transhost
