// Pictures and records on guard pages, the one harness behind the module's
// fenced tests, its fuzzer and `transhost check`: every plane between fence
// pages, every byte of it (row padding included) filled with a pattern a
// check can recompute, and the records on pages of their own, so that an
// access outside them faults at once and a stray write inside them shows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <fadetype/fadetype.h>

#include "guard/guarded_block.h"
#include "guard/picture_shape.h"

namespace guard {

// A fill pattern: a byte for every place of every plane, from a seed;
// `inverted` gives the complement, so that a second fill differs from the
// first in every bit of every byte.
struct FillPattern {
    uint32_t seed;
    bool inverted = false;
    uint8_t at(int plane, std::size_t offset) const {
        const uint32_t x = static_cast<uint32_t>(offset) * 2654435761u ^ planeKey(plane);
        return static_cast<uint8_t>((x >> 13) ^ (inverted ? 0xFFu : 0u));
    }
    uint32_t planeKey(int plane) const { return seed * 40503u + static_cast<uint32_t>(plane) * 977u; }
    // The bytes at `offset` .. `offset + 7`, as eight bytes of memory hold
    // them: the pictures are filled and compared a word at a time, which
    // also keeps a sanitizer's work to one check per eight bytes.
    uint64_t word(int plane, std::size_t offset) const {
        const FillPattern pattern = *this;  // read once, not for every byte
        uint64_t bytes = 0;
        for (int j = 7; j >= 0; --j) bytes = bytes << 8 | pattern.at(plane, offset + static_cast<std::size_t>(j));
        return bytes;
    }
};
static_assert(std::endian::native == std::endian::little, "FillPattern::word puts the first byte lowest");

class FencedPicture {
public:
    // Each plane `startOffset` bytes past its page's start with
    // FencedEnd::Start (see GuardedBlock).
    FencedPicture(const PictureShape &shape, FencedEnd fencedEnd, std::size_t startOffset = 0);

    const PictureShape &shape() const { return shape_; }
    const GuardedBlock &plane(int k) const { return planes_[k]; }
    std::vector<uint8_t> bytes(int k) const { return {planes_[k].data(), planes_[k].data() + planes_[k].size()}; }

    // Every byte of every plane, padding included.
    void fill(const FillPattern &pattern);
    // The row padding alone (the bytes of each row after its samples).
    void fillPadding(const FillPattern &pattern);
    // The offset of the first byte of plane `k` that holds neither
    // `samples` (at a sample) nor `padding` (in the row padding), or -1.
    std::ptrdiff_t firstNotFilled(int k, const FillPattern &samples, const FillPattern &padding) const;
    // Any write into the planes then faults (for a source), or works again.
    void makeReadOnly();
    void makeWritable();
    // The frame record of the picture (host words 0).
    TransFrame frame() const;

private:
    PictureShape shape_;
    GuardedBlock planes_[3];
};

// A record on a page of its own, against the fence at `fencedEnd`.
template <class Record>
class FencedRecord {
public:
    explicit FencedRecord(const Record &value, FencedEnd fencedEnd = FencedEnd::End) : block_(sizeof(Record), fencedEnd) {
        record_ = new (block_.data()) Record(value);
    }
    Record *get() const { return record_; }
    const GuardedBlock &block() const { return block_; }
    void makeReadOnly() { block_.makeReadOnly(); }

private:
    GuardedBlock block_;
    Record *record_;
};

// The row padding of a destination after a render, against the pattern it
// was filled with.  The frame layout lets a module copy whole planes,
// padding included, so a padding byte that holds the byte of one of the
// `sources` at the same place counts apart from a foreign one.
struct PaddingCheck {
    bool foreign = false;  // some byte is neither the pattern nor a source's
    int plane = 0;
    int32_t row = 0, byte = 0;  // of the first foreign byte
    uint8_t was = 0, now = 0;
    bool tookSource = false;
};
PaddingCheck checkPadding(const FencedPicture &dst, const FillPattern &pattern,
                          const std::vector<const FencedPicture *> &sources);

// The samples (not the padding) of one plane that differ between two
// pictures of one shape.
struct SampleDifference {
    std::size_t count = 0;
    int32_t row = 0, column = 0;  // of the first
    bool bothFills = true;        // every one holds `a`'s fill in `a` and `b`'s in `b`
};
SampleDifference compareSamples(const FencedPicture &a, const FillPattern &aFill, const FencedPicture &b,
                                const FillPattern &bFill, int plane);

// "Y", "U" or "V".
const char *planeName(int plane);

}  // namespace guard
