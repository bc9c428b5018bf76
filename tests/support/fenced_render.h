// One render call through the catalogue on frames and records fenced by
// inaccessible pages, checked for everything a host can see: the call
// returns, reads and writes nothing outside the three frames' planes and
// the records, leaves the sources and the frame records alone, and writes
// no byte of the destination but its samples ("Wave" alone copies whole
// planes, so its padding may take the from-frame's bytes), and at every
// instruction-set level writes what the scalar code writes.
//
// The cases are drawn from a stream of 32-bit words, so the same generator
// serves a seeded test and a fuzzer's input.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fadetype/fadetype.h>

#include "guard/fenced_picture.h"
#include "support/test_picture.h"
#include "kernels/simd_level.h"
#include "support/levels.h"

namespace fadetype::test {

using guard::FencedPicture;
using guard::FencedRecord;
using guard::FillPattern;
using guard::FencedEnd;
using guard::GuardedBlock;

struct RenderCase {
    int32_t transition;  // catalogue index
    PictureShape shape;
    double duration, position;
    FencedEnd fencedEnd;
    uint32_t seed;  // of the frames' bytes
};

inline std::string describe(const RenderCase &c) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "transition %" PRId32 ", %" PRId32 "x%" PRId32 " pitches %" PRId32 "/%" PRId32
                  ", duration %.17g (%a), position %.17g (%a), fenced end %s, seed %" PRIu32,
                  c.transition, c.shape.width, c.shape.height, c.shape.pitchY, c.shape.pitchUV, c.duration,
                  c.duration, c.position, c.position, c.fencedEnd == FencedEnd::End ? "end" : "start", c.seed);
    return text;
}

namespace detail {

// Two words, high then low (in this order on every compiler).
template <class Next>
double drawBits(Next &next) {
    const uint64_t high = next();
    const uint64_t bits = (high << 32) | next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

template <class Next>
int32_t drawSide(Next &next, int32_t maxSide) {
    return next() % 4 == 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(maxSide + 1));
}

template <class Next>
int32_t drawPitchSlack(Next &next) {
    return next() % 2 == 0 ? 0 : static_cast<int32_t>(next() % 12);
}

}  // namespace detail

// Geometry: sides 0 to maxSide, zero a quarter of the time; pitches equal
// to the row or a little longer.  Timing: ordinary values, the values at
// the edges of the double range (signed zeros, subnormals, huge, infinite,
// NaN), durations of 0 and below, and now and then raw bit patterns.
template <class Next>
RenderCase drawRenderCase(Next &&next, int32_t maxSide) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    constexpr double odd[] = {0.0, -0.0, tiny, -tiny, 1e-300, -1.0, -30.0, 1e300, -1e300,
                              std::numeric_limits<double>::max(), 3e9, -3e9, inf, -inf, nan};
    constexpr int kOdd = sizeof odd / sizeof odd[0];

    RenderCase c{};
    c.transition = static_cast<int32_t>(next() % 5);
    c.shape.width = detail::drawSide(next, maxSide);
    c.shape.height = detail::drawSide(next, maxSide);
    c.shape.pitchY = c.shape.width + detail::drawPitchSlack(next);
    c.shape.pitchUV = c.shape.chromaWidth() + detail::drawPitchSlack(next);

    switch (next() % 6) {
        case 0: c.duration = 1.0; break;
        case 1: c.duration = 30.0; break;
        case 2: c.duration = 0.001 + (next() % 100000) / 1000.0; break;
        case 3:
        case 4: c.duration = odd[next() % kOdd]; break;
        default: c.duration = detail::drawBits(next); break;
    }
    switch (next() % 6) {
        case 0: c.position = 0.0; break;
        case 1: c.position = c.duration; break;
        case 2:  // anywhere from half a duration before the start to half after the end
            c.position = c.duration * ((static_cast<double>(next() % 20001) - 5000.0) / 10000.0);
            break;
        case 3:
        case 4: c.position = odd[next() % kOdd]; break;
        default: c.position = detail::drawBits(next); break;
    }
    c.fencedEnd = next() % 2 == 0 ? FencedEnd::End : FencedEnd::Start;
    c.seed = next();
    return c;
}

namespace detail {

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <std::size_t N>
bool named(const TransInfo &info, const char16_t (&name)[N]) {
    return std::memcmp(info.name, name, sizeof name) == 0;
}

}  // namespace detail

// The frames and records of one case, fenced, and its renders.
class FencedRender {
public:
    explicit FencedRender(const RenderCase &c)
        : case_(c), info_(GetTransInfo(c.transition)), from_(c.shape, c.fencedEnd), to_(c.shape, c.fencedEnd),
          dst_(c.shape, c.fencedEnd), dstRecord_(hostFrame(dst_)), fromRecord_(hostFrame(from_)),
          toRecord_(hostFrame(to_)), params_(TransParams{}) {
        from_.fill(FillPattern{c.seed});
        to_.fill(FillPattern{c.seed + 1});
        from_.makeReadOnly();  // a write into a source or a frame record faults
        to_.makeReadOnly();
        dstRecord_.makeReadOnly();
        fromRecord_.makeReadOnly();
        toRecord_.makeReadOnly();
        for (std::size_t i = 0; i < sizeof timing_.hostData; ++i)
            timing_.hostData[i] = static_cast<uint8_t>(c.seed + i);
        timing_.duration = c.duration;
        timing_.position = c.position;
    }

    // Renders at the active instruction-set level into the destination as
    // it was made; returns what went wrong, or an empty text.  The random
    // line renderers run on a fresh thread, whose generator starts afresh,
    // so that every render of the case draws the same lines.
    std::string run() {
        if (!info_) return "no catalogue entry";
        dst_.fill(destinationFill());
        *params_.get() = timing_;
        const auto render = [&] { info_->proc(dstRecord_.get(), fromRecord_.get(), toRecord_.get(), params_.get()); };
        if (detail::named(*info_, u"H_random_line") || detail::named(*info_, u"V_random_line"))
            std::thread(render).join();
        else
            render();

        const TransParams &after = *params_.get();
        if (std::memcmp(after.hostData, timing_.hostData, sizeof timing_.hostData) != 0)
            return "host part of the timing changed";
        if (!detail::sameBits(after.duration, case_.duration)) return "duration changed";
        const bool wave = detail::named(*info_, u"Wave");
        const bool keepsPosition = wave || detail::named(*info_, u"Fade");
        if (keepsPosition && !detail::sameBits(after.position, case_.position)) return "position changed";
        // Wave alone copies whole planes: its padding may take the from-frame's bytes.
        const guard::PaddingCheck padding = guard::checkPadding(
            dst_, destinationFill(), wave ? std::vector<const FencedPicture *>{&from_} : std::vector<const FencedPicture *>{});
        if (padding.foreign) {
            char text[96];
            std::snprintf(text, sizeof text, "padding byte %" PRId32 " of row %" PRId32 " of plane %d changed from %u to %u",
                          padding.byte, padding.row, padding.plane, padding.was, padding.now);
            return text;
        }
        return {};
    }

    std::vector<uint8_t> destinationPlane(int k) const { return dst_.bytes(k); }
    double positionAfter() const { return params_.get()->position; }

private:
    FillPattern destinationFill() const { return FillPattern{case_.seed + 2}; }
    TransFrame hostFrame(const FencedPicture &picture) const {
        TransFrame f = picture.frame();
        f.hostWord0 = f.hostWord16 = case_.seed;
        return f;
    }

    RenderCase case_;
    const TransInfo *info_;
    FencedPicture from_, to_, dst_;
    FencedRecord<TransFrame> dstRecord_, fromRecord_, toRecord_;
    FencedRecord<TransParams> params_;
    TransParams timing_{};
};

// Renders `c` at each of `levels` (scalar first; by default every level
// the machine runs), checks each render and compares every other level's
// destination and position with the scalar ones.  Returns what went
// wrong, or an empty text; leaves the best level active.
inline std::string renderFenced(const RenderCase &c, const std::vector<SimdLevel> &levels = supportedLevels()) {
    FencedRender render(c);
    std::vector<uint8_t> scalar[3];
    double scalarPosition = 0;
    std::string failure;
    for (SimdLevel level : levels) {
        forceSimdLevel(level);
        failure = render.run();
        if (level == SimdLevel::Scalar)
            scalarPosition = render.positionAfter();
        else if (failure.empty() && !detail::sameBits(render.positionAfter(), scalarPosition))
            failure = std::string(levelName(level)) + " leaves another position than scalar";
        for (int k = 0; k < 3 && failure.empty(); ++k) {
            if (level == SimdLevel::Scalar)
                scalar[k] = render.destinationPlane(k);
            else if (render.destinationPlane(k) != scalar[k])
                failure = std::string(levelName(level)) + " differs from scalar in plane " + std::to_string(k);
        }
        if (!failure.empty()) break;
    }
    forceSimdLevel(bestSimdLevel());
    return failure;
}

}  // namespace fadetype::test
