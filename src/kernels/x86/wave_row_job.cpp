// The job of the x86 walks of the "Wave" disc, and the numbers
// they need to hold.  The caller has checked the planes (rows one after the
// other, destination planes apart from the others); the walk needs further
// - squared distances below 2^31 (centre row and column up to 32767),
// - and, unless the gain makes every weight 0, a sine argument within the
//   fast sine's range and gain * distance of at most 1024.  Then the fast
//   value is within 6e-5 of the exact one (sine error below 6e-8, the
//   platform's std::sin taken to be within 1e-12 of the sine), a quarter of
//   the margin at which a weight is recomputed exactly.
#include <cmath>

#include "common/numeric.h"
#include "kernels/wave_job.h"

namespace fadetype {
namespace {

constexpr int32_t kCentreLimit = 32767;
constexpr double kArgumentLimit = 0x1p20;
constexpr double kGainDistanceLimit = 1024.0;

// Single-precision lanes: squared distances below 2^24 are exact floats,
// and the float distance is within 2^-24 of its value.  The argument in
// turns, phaseFraction - (wavenumber / pi) * distance, lies within
// [-12.5, 0.5] (the distance is at most half the diagonal) and is off by
// at most 3e-6, the sine of pi times it (Taylor to the 11th power, float
// terms) by at most 1e-5; with the float products the value is off by at
// most 1.1e-5 * gain * distance + 2e-7.  Four times that is the margin,
// used where it stays below 2^-8.
constexpr int64_t kSingleSquaredDistanceLimit = int64_t{1} << 24;
constexpr double kSingleSineError = 1.1e-5, kSingleRoundingError = 2e-7, kSingleMarginLimit = 0x1p-8;

}  // namespace

std::optional<WaveJob> waveRowJob(const WavePlanes &planes, const WaveDisc &disc, bool copyAround) {
    if (disc.cx > kCentreLimit || disc.cy > kCentreLimit) return std::nullopt;
    const int32_t maxDx = disc.cx - disc.firstColumn, maxDy = disc.cy - disc.firstRow;
    const int64_t farthest = int64_t{maxDx} * maxDx + int64_t{maxDy} * maxDy;
    const double reach = std::sqrt(static_cast<double>(farthest));
    const bool zeroWeights = !(disc.gain > 0.0) || std::isinf(disc.gain);
    if (!zeroWeights && !(disc.gain * reach <= kGainDistanceLimit &&
                          std::fabs(disc.phase) + disc.wavenumber * reach <= kArgumentLimit))
        return std::nullopt;

    WaveJob job{};
    static_cast<WavePlanes &>(job) = planes;
    job.cx = disc.cx;
    job.cy = disc.cy;
    job.maxDx = maxDx;
    job.maxDy = maxDy;
    // Beyond the farthest squared distance every squared radius means the same.
    job.squaredRadius = static_cast<int32_t>(disc.squaredRadius < farthest + 1 ? disc.squaredRadius : farthest + 1);
    job.copyAround = copyAround;
    job.phase = disc.phase;
    job.wavenumber = disc.wavenumber;
    job.gain = disc.gain;
    job.disc = &disc;

    const double singleMargin = 4 * (kSingleSineError * disc.gain * reach + kSingleRoundingError);
    const bool singleLanes = farthest < kSingleSquaredDistanceLimit && singleMargin <= kSingleMarginLimit;
    job.lanes = zeroWeights ? WaveLanes::None : singleLanes ? WaveLanes::Single : WaveLanes::Double;
    if (job.lanes == WaveLanes::Single) {
        const double turns = disc.phase / kPi, whole = std::nearbyint(turns);
        job.phaseFraction = static_cast<float>(turns - whole);
        job.phaseParity = static_cast<int32_t>(static_cast<int64_t>(whole) & 1);
        job.wavenumberOverPi = static_cast<float>(disc.wavenumber / kPi);
        job.singleGain = static_cast<float>(disc.gain);
        job.singleMargin = static_cast<float>(singleMargin);
    }
    return job;
}

}  // namespace fadetype
