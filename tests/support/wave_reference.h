// "Wave" as its formulas read, for tests: a plain transcription that
// visits every sample of the picture.
#pragma once

#include <cmath>

#include "support/test_picture.h"

namespace fadetype::test {

// The picture as the formulas describe it, sample by sample over the whole
// picture: inside the disc when the squared distance from the centre is
// below the rounded squared radius, with a weight computed from that
// distance directly.  Needs a finite radius whose square fits 63 bits.
struct Reference {
    int32_t cx, cy;
    long long squaredRadius;
    double phase, wavenumber, gain;

    Reference(int32_t width, int32_t height, double duration, double position) : cx(width / 2), cy(height / 2) {
        const double pi = 3.141592653589793;
        const double diagonal = std::sqrt(static_cast<double>(width * width + height * height));
        const double wavelength = diagonal / 12;
        phase = position * 8 * pi;
        const double radius = phase * wavelength / (2 * pi);
        squaredRadius = static_cast<long long>(radius * radius + 0.5);
        gain = 255 * (1 - position / duration) / radius;
        wavenumber = 2 * pi / wavelength;
    }

    long long squaredDistance(int32_t row, int32_t column) const {
        const long long dx = column - cx, dy = row - cy;
        return dx * dx + dy * dy;
    }
    bool inside(int32_t row, int32_t column) const { return squaredDistance(row, column) < squaredRadius; }

    double value(long long squared) const {
        const double distance = std::sqrt(static_cast<double>(squared));
        return (1 - std::sin(phase - wavenumber * distance)) * gain * distance + 0.5;
    }

    int weight(int32_t row, int32_t column) const {
        const double value = this->value(squaredDistance(row, column));
        if (!std::isfinite(value) || value <= 0) return 0;
        return value >= 255 ? 255 : static_cast<int>(value);
    }

    TestPicture render(const TestPicture &from, const TestPicture &to) const {
        TestPicture out = from;
        auto blend = [](int w, uint8_t f, uint8_t t) { return static_cast<uint8_t>((w * f + (255 - w) * t) / 255); };
        for (int32_t r = 0; r < from.height(); ++r)
            for (int32_t c = 0; c < from.width(); ++c)
                if (inside(r, c)) out.y(r, c) = blend(weight(r, c), from.y(r, c), to.y(r, c));
        for (int32_t r = 0; r < from.chromaHeight(); ++r)
            for (int32_t c = 0; c < from.chromaWidth(); ++c)
                if (inside(2 * r, 2 * c)) {
                    const int w = weight(2 * r, 2 * c);
                    out.u(r, c) = blend(w, from.u(r, c), to.u(r, c));
                    out.v(r, c) = blend(w, from.v(r, c), to.v(r, c));
                }
        return out;
    }
};

}  // namespace fadetype::test
