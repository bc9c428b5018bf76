// YUV4MPEG2 streams of 8-bit 4:2:0 pictures.
//
// Reading accepts the colour tags C420jpeg, C420mpeg2, C420paldv and C420
// (or none, which means 4:2:0), progressive (Ip) or unknown (I?) scan, a
// frame rate F (25:1 when absent), a pixel aspect A, keeps X tags (such as
// ffmpeg's XCOLORRANGE) and skips tags of other letters.  Other chroma
// formats, interlaced scan and a header ending in CR LF are refused with a
// message that says how to make a clip that is taken.  Pictures are
// limited to kMaxSide samples on either side and kMaxLumaSamples in all, so
// a frame read holds at most 96 MiB whatever a header claims, and at most
// twice what the stream actually delivered (1 MiB at least: see
// Picture::fill).  Header and FRAME lines are limited to kMaxLineBytes.
//
// Nothing here throws: every failure comes back as a one-line message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_stream.h"
#include "io/picture.h"

namespace transhost {

inline constexpr int32_t kMaxSide = 16384;
inline constexpr int64_t kMaxLumaSamples = int64_t{8192} * 8192;
inline constexpr std::size_t kMaxLineBytes = 4096;
// The message for a stream that does not start as y4m, to which a reader of
// a named clip adds how to make one.
inline constexpr std::string_view kNotY4mMessage = "not a YUV4MPEG2 stream";
// Rates and aspects are kept to nine digits a term, so that the standard
// tags of a written header stay within 80 bytes.
inline constexpr uint32_t kMaxRatioTerm = 999999999;

struct Ratio {
    uint32_t num = 0;
    uint32_t den = 0;
    bool operator==(const Ratio &) const = default;
};

struct Y4mHeader {
    PictureSize size;
    Ratio rate{25, 1};
    Ratio aspect{0, 0};     // 0:0 is "unknown"
    std::string chroma;     // the C tag as read, "" when there was none
    std::vector<std::string> extensions;  // the X tags as read, "X" included
};

// The value of the XCOLORRANGE tag ("FULL", "LIMITED"), "" without one.
std::string colourRange(const Y4mHeader &header);

// Parses a header line without its line feed.  On failure returns false
// and sets `error`.
bool parseY4mHeader(std::string_view line, Y4mHeader &header, std::string &error);

// The header line written for `header`, line feed included.  Always
// progressive; the chroma tag is the input's, or C420jpeg.  The X tags
// follow (XCOLORRANGE among them), except an XYSCSS that names another
// chroma siting than the C tag written, and except those that would make
// the line longer than a reader takes (kMaxLineBytes).
std::string formatY4mHeader(const Y4mHeader &header);

enum class FrameStatus { Frame, End, Error };

class Y4mReader {
public:
    explicit Y4mReader(ByteSource &source) : source_(source) {}
    // A reader of frames that follow a header read elsewhere.
    Y4mReader(ByteSource &source, const Y4mHeader &header) : source_(source), header_(header) {}

    bool readHeader(std::string &error);
    const Y4mHeader &header() const { return header_; }

    // Reads the next frame into `picture` (resized to the stream's size).
    // End means the stream ended cleanly between frames.
    FrameStatus readFrame(Picture &picture, std::string &error);
    // Like readFrame, without keeping the samples.
    FrameStatus skipFrame(std::string &error);

    int64_t framesRead() const { return framesRead_; }
    // For a reader taking over a stream whose first `frames` frames were
    // read by other means: numbers the next frame `frames`.
    void resumeAfter(int64_t frames) { framesRead_ = frames; }
    // The bytes of the last FRAME line read, its line feed included.
    std::size_t frameLineBytes() const { return frameLineBytes_; }

private:
    enum class LineStatus { Line, End, Error };
    LineStatus readLine(std::string &line, std::string &error);
    FrameStatus readFrameHeader(std::string &error);
    std::string truncation(std::size_t got, std::size_t count) const;

    ByteSource &source_;
    Y4mHeader header_;
    int64_t framesRead_ = 0;
    std::size_t frameLineBytes_ = 0;
};

class Y4mWriter {
public:
    Y4mWriter(ByteSink &sink, const Y4mHeader &header) : sink_(sink), header_(header) {}
    bool writeHeader() const;
    bool writeFrame(const Picture &picture) const;

private:
    ByteSink &sink_;
    Y4mHeader header_;
};

}  // namespace transhost
