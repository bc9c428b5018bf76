/*
 * Three stateless easing formulas, of which only the bounce is piecewise.
 */
#include "curves/curves.h"

#include <cmath>

#include "common/numeric.h"

namespace fadetype {

double SineEase(double t, double d) {
    const double angle = ((2.0 * kPi) * t) / d;
    const double s = std::sin(angle);
    return t - (s * d) / (2.0 * kPi);
}

double CubicEase(double x, double d) {
    const double n = ((3.0 * d) * x) * x - ((2.0 * x) * x) * x;
    return n / (d * d);
}

double BounceEase(double t, double d) {
    const double firstLanding = (d + d) / 5.0;
    const double secondLanding = (d * 4.0) / 5.0;
    if (t <= firstLanding) return ((6.25 * t) * t) / d;
    if (t <= secondLanding) {
        // With d = 10, t = 6 gives u = 2 and 10 - 2.5 + 1.25 = 8.75, the low point of this bounce.
        const double u = t - firstLanding;
        return (d - u * 1.25) + ((u * u) / d) * 3.125;
    }
    if (t < d - 0.01) {
        // With d = 10 the low point is at t = 9: 10 - 0.625 + 0.3125 = 9.6875.
        const double u = t - secondLanding;
        return (d - u * 0.625) + ((u * u) / d) * 3.125;
    }
    return t;
}

}  // namespace fadetype
