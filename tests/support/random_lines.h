// An independent model of the random line dissolves for tests: the
// generator sequence, the line decision, and the picture a render must
// produce from a known sequence of draws.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "support/test_picture.h"

namespace fadetype::test {

// The generator as the tests know it, from a thread's initial state 1.
struct ModelGenerator {
    uint32_t state = 1;
    int32_t next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFF);
    }
};

// The threshold e of an eased position within the transition.
inline int32_t modelThreshold(double eased, double duration) {
    return static_cast<int32_t>((1000.0 * eased) / duration + 0.5);
}

// True when a line with this draw keeps the from-frame under threshold e.
inline bool keepsFrom(int32_t draw, int32_t e) {
    const int32_t q = static_cast<int32_t>((draw / 32767.0) * 1000.0 + 0.5);
    return q > e;
}

// The next `count` lines' decisions (true: from-frame).
inline std::vector<bool> drawLines(ModelGenerator &generator, int32_t count, int32_t e) {
    std::vector<bool> lines;
    for (int32_t k = 0; k < count; ++k) lines.push_back(keepsFrom(generator.next(), e));
    return lines;
}

// The picture whose luma rows (byRow) or columns take the from-frame where
// `fromLine` says so, chroma following luma line 2r / 2c; padding as a
// fresh TestPicture has it.
inline TestPicture expectedLines(const TestPicture &from, const TestPicture &to, int32_t pitchY, int32_t pitchUV,
                                 bool byRow, const std::vector<bool> &fromLine) {
    TestPicture out(from.width(), from.height(), pitchY, pitchUV);
    for (int32_t r = 0; r < from.height(); ++r)
        for (int32_t c = 0; c < from.width(); ++c)
            out.y(r, c) = fromLine[byRow ? r : c] ? from.y(r, c) : to.y(r, c);
    for (int32_t r = 0; r < from.chromaHeight(); ++r)
        for (int32_t c = 0; c < from.chromaWidth(); ++c) {
            const bool useFrom = fromLine[byRow ? 2 * r : 2 * c];
            out.u(r, c) = useFrom ? from.u(r, c) : to.u(r, c);
            out.v(r, c) = useFrom ? from.v(r, c) : to.v(r, c);
        }
    return out;
}

// Runs `body` on a new thread, whose generator is still at its start.
template <class Body>
void onFreshThread(Body &&body) {
    std::thread(std::forward<Body>(body)).join();
}

}  // namespace fadetype::test
