/*
 * Turns YUV4MPEG2 text lines into a checked header and frames, and writes them back. Reading goes
 * line by line through readLine: readHeader must succeed first, or a header be given to the
 * constructor, because the frame size comes from there and the stream itself does not mark where a
 * frame's samples end. Then readFrame or skipFrame takes one FRAME line and exactly that many
 * bytes, so the source always stands at the next FRAME line after a success. Both share the frame
 * counter, which also numbers the error messages.
 */
#include "io/y4m.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>

namespace transhost {
namespace {

constexpr std::string_view kMagic = "YUV4MPEG2";
constexpr std::array<std::string_view, 4> kChromaTags = {"420jpeg", "420mpeg2", "420paldv", "420"};

// Takes digits only: from_chars accepts no plus sign or leading space, and the end check refuses
// leftovers such as the x of "12x". Nineteen digits always fit in 64 bits. On failure `value`
// keeps what it had.
bool parseNumber(std::string_view text, uint64_t limit, uint64_t &value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > limit) return false;
    value = v;
    return true;
}

// A side of 0 is refused here, so later code may count on a header with at least one sample each
// way.
bool parseSide(std::string_view text, int32_t &side) {
    uint64_t v = 0;
    if (!parseNumber(text, kMaxSide, v) || v == 0) return false;
    side = static_cast<int32_t>(v);
    return true;
}

// "num:den", reduced to lowest terms.
bool parseRatio(std::string_view text, Ratio &ratio) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    uint64_t num = 0, den = 0;
    if (!parseNumber(text.substr(0, colon), UINT32_MAX, num) || !parseNumber(text.substr(colon + 1), UINT32_MAX, den))
        return false;
    // Reduction comes before the nine-digit limit, so 3000000000:100000000 is taken as 30:1
    // although its first term has ten digits. For 0:0 the gcd is 0 and the division is skipped,
    // which keeps the "unknown" aspect as it is.
    if (const uint64_t g = std::gcd(num, den); g > 1) {
        num /= g;
        den /= g;
    }
    if (num > kMaxRatioTerm || den > kMaxRatioTerm) return false;
    ratio = {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
    return true;
}

// `tag` must not be empty, since its first byte is read at once; parseY4mHeader cuts at spaces and
// skips runs of them, which guarantees that. When a letter comes twice, the last W, H, F, A or C
// wins, while X tags add up.
bool applyTag(std::string_view tag, Y4mHeader &header, bool &sawW, bool &sawH, std::string &error) {
    const char letter = tag.front();
    const std::string_view value = tag.substr(1);
    switch (letter) {
        case 'W':
            sawW = parseSide(value, header.size.width);
            if (!sawW) error = "width W" + std::string(value) + " is not in 1.." + std::to_string(kMaxSide);
            return sawW;
        case 'H':
            sawH = parseSide(value, header.size.height);
            if (!sawH) error = "height H" + std::string(value) + " is not in 1.." + std::to_string(kMaxSide);
            return sawH;
        case 'F':
            // parseRatio lets zero terms through because an aspect may be 0:0, so the rate needs
            // its own test: F0:1 and F25:0 both end in the error.
            if (parseRatio(value, header.rate) && header.rate.num > 0 && header.rate.den > 0) return true;
            error = "frame rate F" + std::string(value) + " is not a positive ratio of at most nine digits a term";
            return false;
        case 'A':
            if (parseRatio(value, header.aspect)) return true;
            error = "pixel aspect A" + std::string(value) + " is not a ratio of at most nine digits a term";
            return false;
        case 'I':
            if (value == "p" || value == "?") return true;
            error = value == "t" || value == "b" || value == "m"
                        ? "interlaced scan I" + std::string(value) +
                              " is not supported: if the clip is really progressive, mark it so with ffmpeg -vf "
                              "setfield=prog; otherwise deinterlace it with ffmpeg -vf yadif"
                        : "scan tag I" + std::string(value) + " is not one of Ip, It, Ib, Im, I?";
            return false;
        case 'C':
            if (std::find(kChromaTags.begin(), kChromaTags.end(), value) != kChromaTags.end()) {
                header.chroma = std::string(value);
                return true;
            }
            error = "chroma format C" + std::string(value) +
                    " is not supported (only 8-bit 4:2:0: C420jpeg, C420mpeg2, C420paldv, C420)";
            return false;
        case 'X':
            header.extensions.emplace_back(tag);
            return true;
        default:
            return true;  // tags of later versions carry nothing we use
    }
}

}  // namespace

bool parseY4mHeader(std::string_view line, Y4mHeader &header, std::string &error) {
    // The byte after the magic has to be a space or the end of the line, so "YUV4MPEG25 W640" is
    // not taken for a y4m header.
    if (line.substr(0, kMagic.size()) != kMagic || (line.size() > kMagic.size() && line[kMagic.size()] != ' ')) {
        error = kNotY4mMessage;
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        error = "the header line ends in CR LF: the clip was written or copied as text, which also alters its "
                "frames; make it again in binary mode (ffmpeg writes y4m that way)";
        return false;
    }
    // Tags are gathered in a local header, so a line refused halfway leaves the caller's `header`
    // untouched.
    Y4mHeader parsed;
    bool sawW = false, sawH = false;
    std::string_view rest = line.substr(kMagic.size());
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (!applyTag(rest.substr(0, end), parsed, sawW, sawH, error)) return false;
        rest.remove_prefix(end);
    }
    if (!sawW || !sawH) {
        error = std::string("the header has no ") + (sawW ? "H" : "W") + " tag";
        return false;
    }
    // Both sides can pass their own limit and still be too much together: 16384x4096 is exactly
    // 67108864 samples and is taken, 16384x4097 is not.
    if (static_cast<int64_t>(parsed.size.width) * parsed.size.height > kMaxLumaSamples) {
        error = "picture size " + parsed.size.text() +
                " exceeds the limit of " + std::to_string(kMaxLumaSamples) + " samples";
        return false;
    }
    header = parsed;
    return true;
}

std::string colourRange(const Y4mHeader &header) {
    constexpr std::string_view kTag = "XCOLORRANGE=";
    // With several XCOLORRANGE tags, the first one counts.
    for (const std::string &tag : header.extensions)
        if (tag.compare(0, kTag.size(), kTag) == 0) return tag.substr(kTag.size());
    return "";
}

std::string formatY4mHeader(const Y4mHeader &h) {
    const std::string chroma = h.chroma.empty() ? "420jpeg" : h.chroma;
    std::string line = std::string(kMagic) + " W" + std::to_string(h.size.width) + " H" +
                       std::to_string(h.size.height) + " F" + std::to_string(h.rate.num) + ":" +
                       std::to_string(h.rate.den) + " Ip A" + std::to_string(h.aspect.num) + ":" +
                       std::to_string(h.aspect.den) + " C" + chroma;
    // Builds the one siting tag that agrees with the C tag written: C420mpeg2 goes with
    // XYSCSS=420MPEG2. Only letters a to z change, so digits stay.
    std::string siting = "XYSCSS=" + chroma;
    std::transform(siting.begin(), siting.end(), siting.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    // A tag with a control byte is not passed on: a CR at the end of the
    // line would make the header read back as one written as text.
    const auto hasControlByte = [](const std::string &tag) {
        return std::any_of(tag.begin(), tag.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    };
    for (const std::string &tag : h.extensions) {
        if (tag.compare(0, 7, "XYSCSS=") == 0 && tag != siting) continue;
        if (hasControlByte(tag)) continue;
        // Counts the space before the tag but not the line feed, as readLine does. A tag that does
        // not fit is left out alone, and a shorter one after it may still go in.
        if (line.size() + 1 + tag.size() > kMaxLineBytes) continue;
        line += " " + tag;
    }
    return line + "\n";
}

// Reads one byte at a time so that nothing past the line feed is consumed: after a FRAME line the
// next byte is the first luma sample. A line of exactly kMaxLineBytes passes, because the line
// feed is looked for before the length.
Y4mReader::LineStatus Y4mReader::readLine(std::string &line, std::string &error) {
    line.clear();
    uint8_t byte = 0;
    while (source_.read(&byte, 1) == 1) {
        if (byte == '\n') return LineStatus::Line;
        if (line.size() == kMaxLineBytes) {
            error = "a header line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return LineStatus::Error;
        }
        line.push_back(static_cast<char>(byte));
    }
    if (source_.failed()) {
        error = "read error";
        return LineStatus::Error;
    }
    // The stream ended cleanly only if not one byte came; with part of a line in hand it was cut
    // off.
    if (line.empty()) return LineStatus::End;
    error = "the stream ends inside a header line";
    return LineStatus::Error;
}

bool Y4mReader::readHeader(std::string &error) {
    std::string line;
    switch (readLine(line, error)) {
        case LineStatus::End: error = "empty stream (no YUV4MPEG2 header)"; return false;
        case LineStatus::Error:
            // Compares as much of the magic as arrived. A stream cut after "YUV4" keeps the
            // message about its early end, while one starting with "RIFF" is reported as not being
            // y4m. After a read error with no bytes the line is empty, which matches, so "read
            // error" stays.
            if (line.substr(0, kMagic.size()) != kMagic.substr(0, std::min(line.size(), kMagic.size())))
                error = kNotY4mMessage;
            return false;
        case LineStatus::Line: break;
    }
    return parseY4mHeader(line, header_, error);
}

FrameStatus Y4mReader::readFrameHeader(std::string &error) {
    std::string line;
    const LineStatus status = readLine(line, error);
    if (status == LineStatus::End) return FrameStatus::End;
    // Built before framesRead_ moves on, so the first frame is called frame 0.
    const std::string where = "frame " + std::to_string(framesRead_) + ": ";
    if (status == LineStatus::Error) {
        error = where + error;
        return FrameStatus::Error;
    }
    if (line.substr(0, 5) != "FRAME" || (line.size() > 5 && line[5] != ' ')) {
        error = where + "expected a FRAME line";
        return FrameStatus::Error;
    }
    // readLine drops the line feed, hence the one added: a bare FRAME line counts 6 bytes.
    frameLineBytes_ = line.size() + 1;
    return FrameStatus::Frame;
}

std::string Y4mReader::truncation(std::size_t got, std::size_t count) const {
    return "frame " + std::to_string(framesRead_) + " is truncated (" + std::to_string(got) + " of " +
           std::to_string(count) + " bytes)" + (source_.failed() ? ": read error" : "");
}

FrameStatus Y4mReader::readFrame(Picture &picture, std::string &error) {
    const FrameStatus status = readFrameHeader(error);
    if (status != FrameStatus::Frame) return status;
    std::size_t got = 0;
    // fill asks for the frame in several pieces, so the bytes are summed over its calls; the sum
    // goes into the message when a piece comes short.
    const bool whole = picture.fill(header_.size, [&](uint8_t *buffer, std::size_t count) {
        const std::size_t n = source_.read(buffer, count);
        got += n;
        return n;
    });
    if (!whole) {
        error = truncation(got, header_.size.frameBytes());
        return FrameStatus::Error;
    }
    // Only a whole frame is counted, so a truncated one is reported under its own number.
    ++framesRead_;
    return FrameStatus::Frame;
}

FrameStatus Y4mReader::skipFrame(std::string &error) {
    const FrameStatus status = readFrameHeader(error);
    if (status != FrameStatus::Frame) return status;
    const std::size_t count = header_.size.frameBytes();
    // The samples are passed over without a buffer, but a short skip is an error here just as a
    // short read is in readFrame.
    const std::size_t skipped = source_.skip(count);
    if (skipped < count) {
        error = truncation(skipped, count);
        return FrameStatus::Error;
    }
    ++framesRead_;
    return FrameStatus::Frame;
}

bool Y4mWriter::writeHeader() const {
    const std::string line = formatY4mHeader(header_);
    return sink_.write(reinterpret_cast<const uint8_t *>(line.data()), line.size());
}

bool Y4mWriter::writeFrame(const Picture &picture) const {
    static constexpr uint8_t kFrameLine[] = {'F', 'R', 'A', 'M', 'E', '\n'};
    // A picture of another size is refused before the FRAME line goes out, because a reader would
    // take its bytes by the header's size and lose its place in the stream.
    return picture.size() == header_.size && sink_.write(kFrameLine, sizeof kFrameLine) &&
           sink_.write(picture.data(), picture.byteCount());
}

}  // namespace transhost
