// The y4m reader and writer: header tags and their variants, frame sizes,
// and every way a stream can be broken.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "io/y4m.h"

namespace transhost {
namespace {

// One header line, given without its line end, and what the parser must make of it. An accepted
// line with an empty detail had no C tag, and the chroma must then stay empty rather than be
// filled with a default.
struct HeaderCase {
    std::string line;
    bool accepted;
    std::string detail;  // chroma as read when accepted, a piece of the error otherwise
};

// Tags may come in any order, and only W and H are required. Sizes are limited twice: 16385 fails
// as a width, while 16384 by 16384 passes on each side and fails on the bytes of a whole frame.
// Where a refusal can suggest a remedy, such as setfield=prog or yadif, the detail checks that the
// message carries it.
TEST(Y4mHeader, AcceptsTheFourTwoZeroVariantsAndRefusesTheRest) {
    const HeaderCase cases[] = {
        {"YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg", true, "420jpeg"},
        {"YUV4MPEG2 W64 H48 F25:1 C420mpeg2", true, "420mpeg2"},
        {"YUV4MPEG2 W64 H48 F25:1 C420paldv", true, "420paldv"},
        {"YUV4MPEG2 W64 H48 F25:1 C420", true, "420"},
        {"YUV4MPEG2 W64 H48 F25:1", true, ""},
        {"YUV4MPEG2 W64 H48 F30000:1001 I? XYSCSS=420JPEG XCOLORRANGE=LIMITED", true, ""},
        {"YUV4MPEG2 H48 W64", true, ""},
        {"YUV4MPEG2 W64 H48 Im", false, "interlaced"},
        {"YUV4MPEG2 W64 H48 It", false, "setfield=prog"},
        {"YUV4MPEG2 W64 H48 Ib", false, "yadif"},
        {"YUV4MPEG2 W64 H48 F25:1\r", false, "CR LF"},
        {"YUV4MPEG2 W64 H48 Ix", false, "scan tag"},
        {"YUV4MPEG2 W64 H48 C422", false, "C422"},
        {"YUV4MPEG2 W64 H48 C444alpha", false, "C444alpha"},
        {"YUV4MPEG2 W64 H48 Cmono", false, "Cmono"},
        {"YUV4MPEG2 W64 H48 C420p10", false, "C420p10"},
        {"YUV4MPEG2 W64", false, "no H tag"},
        {"YUV4MPEG2 H48", false, "no W tag"},
        {"YUV4MPEG2 W0 H48", false, "width"},
        {"YUV4MPEG2 W-4 H48", false, "width"},
        {"YUV4MPEG2 W64x H48", false, "width"},
        {"YUV4MPEG2 W16385 H2", false, "width"},
        {"YUV4MPEG2 W99999999999999999999 H2", false, "width"},
        {"YUV4MPEG2 W16384 H16384", false, "exceeds"},
        {"YUV4MPEG2 W64 H48 F0:1", false, "frame rate"},
        {"YUV4MPEG2 W64 H48 F25:0", false, "frame rate"},
        {"YUV4MPEG2 W64 H48 F25", false, "frame rate"},
        {"YUV4MPEG2 W64 H48 F4294967295:1", false, "frame rate"},
        {"YUV4MPEG2 W64 H48 Afoo", false, "aspect"},
        {"YUV4MPEG W64 H48", false, "not a YUV4MPEG2"},
        {"YUV4MPEG2W64 H48", false, "not a YUV4MPEG2"},
        {"", false, "not a YUV4MPEG2"},
    };
    for (const HeaderCase &c : cases) {
        Y4mHeader header;
        std::string error;
        // The error text is printed with a mismatch, so a line refused by mistake also says why.
        EXPECT_EQ(parseY4mHeader(c.line, header, error), c.accepted) << c.line << ": " << error;
        if (c.accepted)
            EXPECT_EQ(header.chroma, c.detail) << c.line;
        else
            EXPECT_NE(error.find(c.detail), std::string::npos) << c.line << " gave: " << error;
    }
}

TEST(Y4mHeader, ReadsSizeRateAndAspectInLowestTerms) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(parseY4mHeader("YUV4MPEG2 W1920 H1080 F60000:2002 A128:117", header, error)) << error;
    EXPECT_EQ(header.size, (PictureSize{1920, 1080}));
    // Both terms of 60000:2002 are divided by 2; 128:117 has no common factor and stays as it is.
    EXPECT_EQ(header.rate, (Ratio{30000, 1001}));
    EXPECT_EQ(header.aspect, (Ratio{128, 117}));
    // The same header object is parsed into again, so these defaults also show that the rate and
    // aspect of the earlier line do not linger. An aspect of 0:0 means that none was given.
    ASSERT_TRUE(parseY4mHeader("YUV4MPEG2 W2 H2", header, error));
    EXPECT_EQ(header.rate, (Ratio{25, 1}));
    EXPECT_EQ(header.aspect, (Ratio{0, 0}));
    // Terms that only fit nine digits once reduced are kept.
    ASSERT_TRUE(parseY4mHeader("YUV4MPEG2 W2 H2 F4000000000:2000000000", header, error)) << error;
    // 4000000000 has ten digits, but dividing both terms by 2000000000 gives 2:1. The limit
    // therefore applies after reduction; 4294967295:1 in the table above cannot be reduced and is
    // refused.
    EXPECT_EQ(header.rate, (Ratio{2, 1}));
}

TEST(Y4mHeader, WrittenHeaderIsProgressiveAtMostEightyBytesAndReadsBack) {
    Y4mHeader widest;
    widest.size = {16384, 4096};
    // Neighbouring numbers share no factor, so these nine-digit terms survive the reduction on
    // reading and must come back unchanged. The whole line comes to 78 bytes with its line end.
    widest.rate = {999999999, 999999998};
    widest.aspect = {999999997, 999999996};
    widest.chroma = "420paldv";
    const std::string line = formatY4mHeader(widest);
    EXPECT_LE(line.size(), 80u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find(" Ip "), std::string::npos);
    Y4mHeader back;
    std::string error;
    // The parser takes a line without its line end, so the newline the formatter adds is cut off
    // first.
    ASSERT_TRUE(parseY4mHeader(line.substr(0, line.size() - 1), back, error)) << error;
    EXPECT_EQ(back.size, widest.size);
    EXPECT_EQ(back.rate, widest.rate);
    EXPECT_EQ(back.aspect, widest.aspect);
    EXPECT_EQ(back.chroma, widest.chroma);

    // A header with only a size shows what the formatter fills in: 25:1, an unknown aspect of 0:0,
    // and C420jpeg for the empty chroma.
    Y4mHeader plain;
    plain.size = {5, 3};
    EXPECT_EQ(formatY4mHeader(plain), "YUV4MPEG2 W5 H3 F25:1 Ip A0:0 C420jpeg\n");
}

// Each input is parsed and formatted again, so the expected line shows both the tags kept and the
// defaults written out. XYSCSS survives only when it names the same siting as the C tag on the
// written line.
TEST(Y4mHeader, XTagsPassThroughUnlessTheyContradictTheOutput) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W4 H2 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL",
         "YUV4MPEG2 W4 H2 F25:1 Ip A0:0 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL\n"},
        // No C tag is written as C420jpeg: an XYSCSS naming another siting goes.
        {"YUV4MPEG2 W4 H2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED XCUSTOM", "YUV4MPEG2 W4 H2 F25:1 Ip A0:0 C420jpeg XCOLORRANGE=LIMITED XCUSTOM\n"},
        {"YUV4MPEG2 W4 H2 C420paldv XYSCSS=420PALDV", "YUV4MPEG2 W4 H2 F25:1 Ip A0:0 C420paldv XYSCSS=420PALDV\n"},
        // A tag with a control byte goes: last on the line, a CR would make
        // the written header read as one that ends in CR LF.
        {"YUV4MPEG2 W4 H2 XBAD=a\r XCUSTOM XBELL=\a", "YUV4MPEG2 W4 H2 F25:1 Ip A0:0 C420jpeg XCUSTOM\n"},
    };
    for (const Case &c : cases) {
        Y4mHeader header;
        std::string error;
        ASSERT_TRUE(parseY4mHeader(c.in, header, error)) << error;
        EXPECT_EQ(formatY4mHeader(header), c.out);
    }
    Y4mHeader full;
    std::string error;
    ASSERT_TRUE(parseY4mHeader("YUV4MPEG2 W4 H2 XCOLORRANGE=FULL", full, error));
    EXPECT_EQ(colourRange(full), "FULL");

    // However long the input's tags, the written line stays readable.
    Y4mHeader wide;
    wide.size = {4, 2};
    // The tags before these take 38 bytes. The first extension brings the line to 4076 of the 4096
    // allowed, the second would need 102 more and is dropped, and the third needs 17 and fits at
    // 4093. So a tag that is too long must not stop a shorter one after it.
    wide.extensions = {"X" + std::string(kMaxLineBytes - 60, 'a'), "X" + std::string(100, 'b'), "XCOLORRANGE=FULL"};
    const std::string line = formatY4mHeader(wide);
    // The limit counts the line without its newline, hence the one byte more.
    EXPECT_LE(line.size(), kMaxLineBytes + 1);
    EXPECT_EQ(line.find("Xbbb"), std::string::npos);
    ASSERT_TRUE(parseY4mHeader(line.substr(0, line.size() - 1), full, error)) << error;
    EXPECT_EQ(colourRange(full), "FULL");
}

// Only the header gets a line end here; the frames are joined exactly as given, so a case can pass
// a cut or malformed one.
std::string stream(const std::string &header, const std::vector<std::string> &frames) {
    std::string s = header + "\n";
    for (const std::string &f : frames) s += f;
    return s;
}

std::string frameOf(std::size_t payloadBytes, char fill, const std::string &line = "FRAME") {
    return line + "\n" + std::string(payloadBytes, fill);
}

// The status starts as Error, so a stream whose header is refused reports an error although no
// frame was ever asked for.
struct Read {
    std::vector<Picture> frames;
    FrameStatus last = FrameStatus::Error;
    std::string error;
};

// Reads the header, then frames until the reader reports something other than a frame, so `last`
// tells a clean end from a broken stream. One picture is reused for every read and copied into the
// result, and frames read before an error are kept.
Read readAll(const std::string &bytes) {
    MemorySource source(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    Y4mReader reader(source);
    Read result;
    if (!reader.readHeader(result.error)) return result;
    Picture picture;
    while ((result.last = reader.readFrame(picture, result.error)) == FrameStatus::Frame) result.frames.push_back(picture);
    return result;
}

TEST(Y4mReader, OddSizesRoundChromaUpAndFrameParametersAreSkipped) {
    // 5x3: 15 luma bytes and two chroma planes of 3x2.
    const std::string bytes = stream("YUV4MPEG2 W5 H3 F25:1 C420mpeg2",
                                     {frameOf(27, 'a'), frameOf(27, 'b', "FRAME Ixyz XFOO=1")});
    const Read r = readAll(bytes);
    ASSERT_EQ(r.last, FrameStatus::End) << r.error;
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[1].byteCount(), 27u);
    // The three planes lie one after another in a single buffer, so the distance between two plane
    // pointers is the size of the first: 15 bytes of luma, then 6 for each chroma plane.
    EXPECT_EQ(r.frames[1].planeU() - r.frames[1].planeY(), 15);
    EXPECT_EQ(r.frames[1].planeV() - r.frames[1].planeU(), 6);
    // The last byte of the first frame and the first byte of the second: a frame size that rounded
    // chroma down, or parameters taken for payload, would shift one of them.
    EXPECT_EQ(r.frames[0].data()[26], 'a');
    EXPECT_EQ(r.frames[1].data()[0], 'b');
}

TEST(Y4mReader, BrokenStreamsFailWithAMessage) {
    const std::string header = "YUV4MPEG2 W4 H2 F25:1";  // 8 + 2 + 2 bytes a frame
    struct Case {
        const char *what;
        std::string bytes;
        std::size_t framesBefore;
        std::string detail;
    };
    // The counts of frames before the error matter as much as the messages: whole frames ahead of
    // the damage must still be delivered. With 13 bytes of payload, frame 0 takes its 12 and the
    // one left over is read as the start of frame 1's line, so the error names frame 1. The header
    // past the limit is 4097 bytes long.
    const Case cases[] = {
        {"empty", "", 0, "empty stream"},
        {"binary garbage", std::string(10000, '\x7f'), 0, "not a YUV4MPEG2"},
        {"header without line end", "YUV4MPEG2 W4 H2", 0, "ends inside a header"},
        {"endless header", "YUV4MPEG2 W4 H2 X" + std::string(5000, 'x') + "\n", 0, "longer than"},
        {"header one byte past the limit", stream(header + " X" + std::string(kMaxLineBytes - header.size() - 1, 'x'), {}), 0,
         "longer than 4096 bytes"},
        {"truncated payload", stream(header, {frameOf(12, 'a'), frameOf(7, 'b')}), 1, "frame 1 is truncated (7 of 12"},
        {"truncated frame line", stream(header, {frameOf(12, 'a'), "FRA"}), 1, "ends inside"},
        {"not a frame line", stream(header, {frameOf(12, 'a'), "FRAMES\n"}), 1, "expected a FRAME"},
        {"payload too long", stream(header, {frameOf(13, 'a')}), 1, "frame 1:"},
        {"huge size claimed", "YUV4MPEG2 W16384 H16384\nFRAME\n", 0, "exceeds"},
    };
    for (const Case &c : cases) {
        const Read r = readAll(c.bytes);
        EXPECT_EQ(r.frames.size(), c.framesBefore) << c.what;
        EXPECT_NE(r.error.find(c.detail), std::string::npos) << c.what << " gave: " << r.error;
        // Without any frame the status may be just the starting value of Read, so it is checked
        // only where the reader got as far as a frame.
        if (!r.frames.empty()) {
            EXPECT_EQ(r.last, FrameStatus::Error) << c.what;
        }
    }
}

TEST(Y4mReader, AHeaderLineOfTheLimitIsRead) {
    const std::string header = "YUV4MPEG2 W4 H2 F25:1 X";
    // Padded to exactly 4096 bytes, with the newline coming on top: together with the refused line
    // of 4097 this fixes the limit to the byte.
    const std::string line = header + std::string(kMaxLineBytes - header.size(), 'x');
    ASSERT_EQ(line.size(), kMaxLineBytes);
    const Read r = readAll(stream(line, {frameOf(12, 'a')}));
    EXPECT_EQ(r.last, FrameStatus::End) << r.error;
    EXPECT_EQ(r.frames.size(), 1u);
}

TEST(Y4mReader, SkipFrameCountsWithoutKeepingAndStopsAtTruncation) {
    // A frame is 90000 luma bytes and twice 22500 of chroma, 135000 in all; the third has only 100
    // of them.
    const std::string bytes = stream("YUV4MPEG2 W300 H300", {frameOf(135000, 'a'), frameOf(135000, 'b'), frameOf(100, 'c')});
    MemorySource source(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    Y4mReader reader(source);
    std::string error;
    ASSERT_TRUE(reader.readHeader(error));
    EXPECT_EQ(reader.skipFrame(error), FrameStatus::Frame);
    EXPECT_EQ(reader.skipFrame(error), FrameStatus::Frame);
    EXPECT_EQ(reader.skipFrame(error), FrameStatus::Error);
    EXPECT_NE(error.find("frame 2 is truncated"), std::string::npos) << error;
    // Frames are numbered from 0 in messages, so the truncated frame 2 is the third, and it is not
    // added to the count.
    EXPECT_EQ(reader.framesRead(), 2);
}

// A stream of one FRAME line and then `payload` zero bytes, which notes at
// every read the storage the picture being filled holds at that moment.
class MeteredSource final : public ByteSource {
public:
    // The picture is held by reference and looked at during each read, so it must outlive the
    // source; the test declares it first for that reason.
    MeteredSource(std::size_t payload, const Picture &picture) : payload_(payload), picture_(picture) {}
    // One call may finish the FRAME line and go straight on with payload. Once both are used up it
    // returns 0, which is the end of the stream.
    std::size_t read(uint8_t *buffer, std::size_t count) override {
        std::size_t n = 0;
        for (; n < count && lineAt_ < kLine.size(); ++n) buffer[n] = static_cast<uint8_t>(kLine[lineAt_++]);
        const std::size_t zeros = std::min(count - n, payload_ - delivered_);
        // Only reads that deliver payload are measured, so reading the line or meeting the end
        // does not count, and an empty payload leaves the excess at 0.
        if (zeros > 0) {
            // Counting at least 1 MiB as delivered gives the reader room to start: 2 MiB of
            // storage before the first payload byte is still a ratio of 2.
            worstExcess = std::max(worstExcess, static_cast<double>(picture_.byteCount()) /
                                                    static_cast<double>(std::max(delivered_, kStep)));
            std::memset(buffer + n, 0, zeros);
        }
        // Added after the measurement, so the ratio compares the storage with what had arrived
        // before this read, not with what it brings.
        delivered_ += zeros;
        return n + zeros;
    }
    // The most storage held before a read, over the payload delivered
    // before it (counted as at least 1 MiB).
    double worstExcess = 0;
    static constexpr std::size_t kStep = std::size_t{1} << 20;

private:
    static constexpr std::string_view kLine = "FRAME\n";
    std::size_t payload_, delivered_ = 0, lineAt_ = 0;
    const Picture &picture_;
};

TEST(Y4mReader, StorageStaysWithinTwiceWhatTheStreamDelivers) {
    Y4mHeader header;
    // The lambda only gives the parser a throwaway error string inside the assertion.
    ASSERT_TRUE([&] {
        std::string error;
        return parseY4mHeader("YUV4MPEG2 W8192 H8192", header, error);
    }());
    const std::size_t whole = header.size.frameBytes();  // 96 MiB claimed
    // The payloads stop before any byte, within the first step, just past it, a few steps on and
    // one byte short of the frame; only the last is complete.
    for (const std::size_t payload : {std::size_t{0}, std::size_t{5000}, MeteredSource::kStep + 1,
                                      std::size_t{5} << 20, whole - 1, whole}) {
        Picture picture;
        MeteredSource source(payload, picture);
        // Given a header that is already parsed, the reader starts at the frames, which is why the
        // source begins with a FRAME line and readHeader is not called.
        Y4mReader reader(source, header);
        std::string error;
        const FrameStatus status = reader.readFrame(picture, error);
        // Storage must grow with the data that arrives: a reader that allocated the claimed 96 MiB
        // at once would reach a ratio of 96 at the first payload byte.
        EXPECT_LE(source.worstExcess, 2.0) << payload << " bytes delivered";
        if (payload == whole) {
            EXPECT_EQ(status, FrameStatus::Frame) << error;
            EXPECT_EQ(picture.byteCount(), whole);
        } else {
            EXPECT_EQ(status, FrameStatus::Error) << payload;
            EXPECT_EQ(picture.byteCount(), 0u) << "a truncated frame keeps no storage";
        }
    }
}

TEST(Y4mWriter, WritesHeaderThenFrameLinesWithThePlanesInOrder) {
    Y4mHeader header;
    header.size = {3, 3};
    header.rate = {30000, 1001};
    header.chroma = "420mpeg2";
    Picture picture(header.size);  // 9 + 4 + 4 bytes
    // Seventeen different bytes, 'a' to 'q', so planes written in the wrong order or with a wrong
    // length change the text below.
    for (std::size_t i = 0; i < picture.byteCount(); ++i) picture.data()[i] = static_cast<uint8_t>('a' + i);
    MemorySink sink;
    const Y4mWriter writer(sink, header);
    ASSERT_TRUE(writer.writeHeader());
    ASSERT_TRUE(writer.writeFrame(picture));
    EXPECT_EQ(sink.bytes, "YUV4MPEG2 W3 H3 F30000:1001 Ip A0:0 C420mpeg2\nFRAME\nabcdefghijklmnopq");
    // A picture of another size than the header's is refused, and the stream read back afterwards
    // still holds just the one frame.
    EXPECT_FALSE(writer.writeFrame(Picture(PictureSize{2, 2})));

    const Read back = readAll(sink.bytes);
    ASSERT_EQ(back.frames.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(back.frames[0].data()), 17), "abcdefghijklmnopq");
}

}  // namespace
}  // namespace transhost
