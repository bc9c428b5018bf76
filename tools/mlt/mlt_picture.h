// MLT's yuv420p pictures as the module addresses them.  MLT lays a
// W x H picture out as W*H luma bytes, then U at W*H and V at W*H + W*H/4,
// both with rows of W/2 bytes: for even sizes that is the module's layout,
// for odd ones MLT holds chroma for (W/2) x (H/2) samples only, where the
// module reads and writes (W+1)/2 x (H+1)/2.
#pragma once

#include <cstdint>
#include <vector>

#include <fadetype/fadetype.h>

namespace mltfadetype {

// A picture of MLT's as the module's frame: the luma in place; the chroma
// in place for even sizes, else in `chroma` (U then V), where the samples
// MLT lacks repeat its last column and row (mid-grey when it holds none).
// `chroma` must outlive the frame.
TransFrame moduleFrame(uint8_t *image, int32_t width, int32_t height, std::vector<uint8_t> &chroma);

// Picture `b` (bWidth x bHeight) fitted to a picture of `a`'s size, both in
// MLT's layout: b's top left corner on a's, b cropped where it is larger,
// and a's own samples where b has none, so that there the transition shows
// a throughout.  MLT's own transitions blend only where both pictures are,
// to the same effect.
std::vector<uint8_t> fitToPicture(const uint8_t *b, int32_t bWidth, int32_t bHeight, const uint8_t *a, int32_t width,
                                  int32_t height);

// The module's chroma of an odd-size frame made by moduleFrame, written
// into MLT's chroma bytes of `image` (row by row at MLT's pitch, the last
// row repeated where MLT's planes hold more bytes than rows).  Nothing to
// do for even sizes.
void storeChroma(const TransFrame &frame, uint8_t *image);

}  // namespace mltfadetype
