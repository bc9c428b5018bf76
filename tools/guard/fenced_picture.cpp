/*
 * Fills three separately guarded planes with bytes that follow from seed, plane and offset, and
 * later finds which bytes no longer match. No reference copy is kept: a check recomputes the
 * expected byte from the same pattern, so it must be given the pattern used for the fill. Offsets
 * count from the start of a plane, not of a row, in both filling and checking. Filling has to come
 * before makeReadOnly(), since the fills write through the same planes. Samples and row padding
 * are judged apart, because a render is meant to change only the former.
 */
#include "guard/fenced_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace guard {

FencedPicture::FencedPicture(const PictureShape &shape, FencedEnd fencedEnd, std::size_t startOffset)
    : shape_(shape), planes_{GuardedBlock(shape.planeBytes(0), fencedEnd, startOffset),
                             GuardedBlock(shape.planeBytes(1), fencedEnd, startOffset),
                             GuardedBlock(shape.planeBytes(2), fencedEnd, startOffset)} {}

namespace {

// Copies through memcpy because a row may start at any offset, and a direct 64-bit read there
// could be misaligned.
uint64_t loadWord(const uint8_t *bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The offset of the first byte in `begin` .. `end` of `data` that differs
// from `pattern`, or `end`.
std::size_t firstDifference(const uint8_t *data, std::size_t begin, std::size_t end, const FillPattern pattern,
                            int plane) {
    std::size_t i = begin;
    // XOR leaves zero bits where data and pattern agree, and the lowest set bit belongs to the
    // earliest differing byte, as the first byte sits lowest. If bytes 2 and 5 of a word differ,
    // the lowest set bit is one of 16 to 23, and dividing by 8 gives 2.
    for (; i + 8 <= end; i += 8)
        if (const uint64_t differs = loadWord(data + i) ^ pattern.word(plane, i))
            return i + static_cast<std::size_t>(std::countr_zero(differs) / 8);
    // The last bytes, at most seven, go singly so that nothing past `end` is read; past a plane's
    // end may lie a fence page.
    for (; i < end; ++i)
        if (data[i] != pattern.at(plane, i)) return i;
    return end;
}

}  // namespace

void FencedPicture::fill(const FillPattern &fill) {
    const FillPattern pattern = fill;  // a copy: the writes below may alias `fill`, which then is read again
    for (int k = 0; k < 3; ++k) {
        uint8_t *data = planes_[k].data();
        const std::size_t n = planes_[k].size();
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const uint64_t word = pattern.word(k, i);
            std::memcpy(data + i, &word, sizeof word);
        }
        // A plane of 20 bytes gets two words above and its last four bytes here, the same values a
        // longer word run would give.
        for (; i < n; ++i) data[i] = pattern.at(k, i);
    }
}

std::ptrdiff_t FencedPicture::firstNotFilled(int k, const FillPattern &samples, const FillPattern &padding) const {
    const uint8_t *data = planes_[k].data();
    const std::size_t size = planes_[k].size();
    const std::size_t pitch = static_cast<std::size_t>(shape_.pitch(k));
    // Capped at the pitch so that a row with more samples than pitch has empty padding and never
    // runs into the next row.
    const std::size_t perRow = std::min(pitch, static_cast<std::size_t>(shape_.samplesPerRow(k)));
    for (std::size_t row = 0; row * pitch < size; ++row) {
        const std::size_t start = row * pitch, paddingStart = start + perRow, end = start + pitch;
        std::size_t at = firstDifference(data, start, paddingStart, samples, k);
        // firstDifference returns its end when all bytes match, so reaching `paddingStart` means
        // the samples are intact and the padding is next. An empty padding returns `end` at once,
        // which below counts as a clean row.
        if (at == paddingStart) at = firstDifference(data, paddingStart, end, padding, k);
        if (at != end) return static_cast<std::ptrdiff_t>(at);
    }
    return -1;
}

void FencedPicture::fillPadding(const FillPattern &pattern) {
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(shape_.pitch(k));
        const std::size_t samples = static_cast<std::size_t>(shape_.samplesPerRow(k));
        uint8_t *data = planes_[k].data();
        // Rows without padding are skipped altogether. The pattern is taken at the plane offset,
        // so the padding gets the bytes that fill() with the same pattern would put there.
        for (std::size_t row = 0; pitch > samples && row < static_cast<std::size_t>(shape_.rows(k)); ++row)
            for (std::size_t i = row * pitch + samples; i < (row + 1) * pitch; ++i) data[i] = pattern.at(k, i);
    }
}

void FencedPicture::makeReadOnly() {
    for (GuardedBlock &plane : planes_) plane.makeReadOnly();
}

void FencedPicture::makeWritable() {
    for (GuardedBlock &plane : planes_) plane.makeWritable();
}

// The record points into this picture's planes, so it must not outlive the picture. U and V share
// one pitch.
TransFrame FencedPicture::frame() const {
    TransFrame f{};
    f.planeY = planes_[0].data();
    f.planeU = planes_[1].data();
    f.planeV = planes_[2].data();
    f.width = shape_.width;
    f.height = shape_.height;
    f.pitchY = shape_.pitchY;
    f.pitchUV = shape_.pitchUV;
    return f;
}

// Scans plane by plane and row by row and stops at the first foreign byte, so `tookSource` then
// tells only of the bytes before it. Sources are read at the destination's offsets and therefore
// need the same shape. A source byte that happens to equal the pattern counts as untouched.
PaddingCheck checkPadding(const FencedPicture &dst, const FillPattern &pattern,
                          const std::vector<const FencedPicture *> &sources) {
    PaddingCheck check;
    const PictureShape &shape = dst.shape();
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(shape.pitch(k));
        const std::size_t samples = static_cast<std::size_t>(shape.samplesPerRow(k));
        if (pitch <= samples) continue;
        const uint8_t *data = dst.plane(k).data();
        for (std::size_t row = 0; row < static_cast<std::size_t>(shape.rows(k)); ++row)
            for (std::size_t i = row * pitch + samples; i < (row + 1) * pitch; ++i) {
                if (data[i] == pattern.at(k, i)) continue;
                bool fromSource = false;
                for (const FencedPicture *source : sources) fromSource = fromSource || data[i] == source->plane(k).data()[i];
                if (fromSource) {
                    check.tookSource = true;
                    continue;
                }
                check.foreign = true;
                check.plane = k;
                check.row = static_cast<int32_t>(row);
                check.byte = static_cast<int32_t>(i - row * pitch);
                check.was = pattern.at(k, i);
                check.now = data[i];
                return check;
            }
    }
    return check;
}

SampleDifference compareSamples(const FencedPicture &a, const FillPattern &aPattern, const FencedPicture &b,
                                const FillPattern &bPattern, int plane) {
    const FillPattern aFill = aPattern, bFill = bPattern;  // read once, not for every byte
    SampleDifference difference;
    const PictureShape &shape = a.shape();
    const std::size_t pitch = static_cast<std::size_t>(shape.pitch(plane));
    const std::size_t perRow = static_cast<std::size_t>(shape.samplesPerRow(plane));
    const uint8_t *x = a.plane(plane).data(), *y = b.plane(plane).data();
    const auto differentByte = [&](std::size_t i, uint8_t xByte, uint8_t yByte, std::size_t row) {
        // The count is zero only for the first difference, so later ones leave its row and column
        // alone.
        if (difference.count++ == 0) {
            difference.row = static_cast<int32_t>(row);
            difference.column = static_cast<int32_t>(i - row * pitch);
        }
        // Once false this stays false. With no differences it keeps its initial true, so it says
        // something only when `count` is above zero.
        difference.bothFills = difference.bothFills && xByte == aFill.at(plane, i) && yByte == bFill.at(plane, i);
    };
    for (std::size_t row = 0; row < static_cast<std::size_t>(shape.rows(plane)); ++row) {
        const std::size_t end = row * pitch + perRow;
        std::size_t i = row * pitch;
        // A word at a time; of a word that differs, each byte that does.
        for (; i + 8 <= end; i += 8) {
            const uint64_t xWord = loadWord(x + i), yWord = loadWord(y + i);
            for (uint64_t differs = xWord ^ yWord; differs != 0;) {
                // Rounds the lowest set bit down to its byte's first bit: for `differs` 0x0400 the
                // bit is 10, the shift 8, and the byte at i + 1 is reported. Clearing that whole
                // byte next makes each differing byte count once, however many of its bits differ,
                // and ends the loop.
                const int shift = std::countr_zero(differs) / 8 * 8;
                differs &= ~(uint64_t{0xFF} << shift);
                differentByte(i + static_cast<std::size_t>(shift / 8), static_cast<uint8_t>(xWord >> shift),
                              static_cast<uint8_t>(yWord >> shift), row);
            }
        }
        // Ends at the row's last sample, so differing padding never counts.
        for (; i < end; ++i)
            if (x[i] != y[i]) differentByte(i, x[i], y[i], row);
    }
    return difference;
}

const char *planeName(int plane) { return plane == 0 ? "Y" : plane == 1 ? "U" : "V"; }

}  // namespace guard
