/*
 * Converts between two layouts of 4:2:0 chroma that agree for even sizes and differ once a side is
 * odd. Before a mix, B can be brought to A's size, and each picture is wrapped as a frame whose
 * luma stays in place and whose odd-size chroma goes to a side buffer. After the mix, the chroma
 * of the result is packed back into the image. All offsets come from one layout calculation, so
 * the two directions cannot drift apart.
 */
#include "mlt_picture.h"

#include <algorithm>
#include <cstddef>

namespace mltfadetype {
namespace {

struct MltChroma {
    std::size_t uOffset, vOffset, planeBytes;  // where MLT keeps U and V, and how many bytes each
    int32_t columns, rows;                     // the samples it holds
};

// The plane size and the sample count are rounded separately. A 5x5 picture has 25 luma bytes, U
// at 25 and V at 31 with 6 bytes each, yet only 2x2 = 4 samples count as held.
MltChroma mltChroma(int32_t width, int32_t height) {
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return {luma, luma + luma / 4, luma / 4, width / 2, height / 2};
}

// One odd side is enough for the layouts to part: 720x575 gives 103500 bytes a plane in MLT, but
// 360x288 = 103680 in the module.
bool evenSize(int32_t width, int32_t height) { return width % 2 == 0 && height % 2 == 0; }

}  // namespace

TransFrame moduleFrame(uint8_t *image, int32_t width, int32_t height, std::vector<uint8_t> &chroma) {
    const MltChroma mlt = mltChroma(width, height);
    TransFrame frame{};
    frame.planeY = image;
    frame.width = width;
    frame.height = height;
    frame.pitchY = width;
    frame.pitchUV = (width + 1) / 2;
    if (evenSize(width, height)) {
        frame.planeU = image + mlt.uOffset;
        frame.planeV = image + mlt.vOffset;
        return frame;
    }
    const int32_t rows = (height + 1) / 2;
    const std::size_t planeBytes = static_cast<std::size_t>(frame.pitchUV) * static_cast<std::size_t>(rows);
    // Filling with 128 first gives neutral chroma where the early return below finds no samples to
    // copy. For 5x5 this is two planes of 3x3, 18 bytes.
    chroma.assign(2 * planeBytes, 128);
    frame.planeU = chroma.data();
    frame.planeV = chroma.data() + planeBytes;
    if (mlt.columns == 0 || mlt.rows == 0) return frame;
    for (const auto &[from, to] : {std::pair{mlt.uOffset, frame.planeU}, std::pair{mlt.vOffset, frame.planeV}}) {
        for (int32_t r = 0; r < rows; ++r) {
            // The row is clamped to the last one held: for 5x5, row 2 reads row 1 again, and the
            // fill below repeats column 1 into column 2.
            const uint8_t *source = image + from + static_cast<std::size_t>(std::min(r, mlt.rows - 1)) * mlt.columns;
            uint8_t *row = to + static_cast<std::size_t>(r) * frame.pitchUV;
            std::copy(source, source + mlt.columns, row);
            std::fill(row + mlt.columns, row + frame.pitchUV, source[mlt.columns - 1]);
        }
    }
    return frame;
}

std::vector<uint8_t> fitToPicture(const uint8_t *b, int32_t bWidth, int32_t bHeight, const uint8_t *a, int32_t width,
                                  int32_t height) {
    const MltChroma aLayout = mltChroma(width, height), bLayout = mltChroma(bWidth, bHeight);
    // Starting from a whole copy of `a` means that whatever the overlays don't reach is already
    // right.
    std::vector<uint8_t> fitted(a, a + aLayout.vOffset + aLayout.planeBytes);
    // One plane: `rows` x `columns` samples of b over a, each at its own pitch.
    const auto overlay = [&](std::size_t aOffset, int32_t aPitch, std::size_t bOffset, int32_t bPitch, int32_t columns,
                             int32_t rows) {
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t *source = b + bOffset + static_cast<std::size_t>(r) * static_cast<std::size_t>(bPitch);
            std::copy(source, source + columns,
                      fitted.begin() + static_cast<std::ptrdiff_t>(aOffset + static_cast<std::size_t>(r) * aPitch));
        }
    };
    overlay(0, width, 0, bWidth, std::min(width, bWidth), std::min(height, bHeight));
    // The smaller count bounds both reading and writing, while each side steps by its own pitch:
    // with A 5 and B 6 wide, 2 samples a row are copied at pitches 2 and 3.
    const int32_t columns = std::min(aLayout.columns, bLayout.columns), rows = std::min(aLayout.rows, bLayout.rows);
    overlay(aLayout.uOffset, aLayout.columns, bLayout.uOffset, bLayout.columns, columns, rows);
    overlay(aLayout.vOffset, aLayout.columns, bLayout.vOffset, bLayout.columns, columns, rows);
    return fitted;
}

void storeChroma(const TransFrame &frame, uint8_t *image) {
    // For even sizes the frame's planes point into the image itself, so the chroma is already
    // there.
    if (evenSize(frame.width, frame.height)) return;
    const MltChroma mlt = mltChroma(frame.width, frame.height);
    const int32_t rows = (frame.height + 1) / 2;
    // MLT's rows are W/2 bytes long; a width of 1 leaves them empty, and
    // then each byte is taken as a row of one sample.
    const std::size_t pitch = mlt.columns > 0 ? static_cast<std::size_t>(mlt.columns) : 1;
    for (const auto &[from, to] : {std::pair{frame.planeU, mlt.uOffset}, std::pair{frame.planeV, mlt.vOffset}}) {
        for (std::size_t i = 0; i < mlt.planeBytes; ++i) {
            // Byte i is mapped to a row and column at MLT's pitch. For 5x5, byte 5 takes row 2,
            // column 1, and the module's third column is dropped. For 3x9 the pitch is 1 and byte
            // 5 would be row 5, so it is held at row 4, the last.
            const std::size_t r = std::min<std::size_t>(i / pitch, static_cast<std::size_t>(rows - 1));
            image[to + i] = from[r * static_cast<std::size_t>(frame.pitchUV) + i % pitch];
        }
    }
}

}  // namespace mltfadetype
