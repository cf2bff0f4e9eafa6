/*
 * Designs a 63-tap Kaiser-windowed half-band lowpass and runs it as a 2:1 decimator over a doubled
 * ring, so the newest 63 samples always lie contiguous from history + position. process pushes two
 * samples and takes one dot product. processBlock splits the older history and the new input into
 * even and odd streams for a vector kernel, then updates the ring in bulk. A count of trailing +0
 * samples lets a block of +0 into an all-zero history skip the filtering and only move the
 * position.
 */
#include "HalfBandDecimator.h"

#include "DoubledRing.h"
#include "ZeroRuns.h"
#include "simd/DecimatorKernels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace velmora
{
namespace
{
    // Modified Bessel function of the first kind, order 0, by its power series.
    double besselI0 (double z) noexcept
    {
        // Sums ((z/2)^k / k!)^2; each term is the previous one times (z / 2k)^2. The loop stops
        // once a term falls below 1e-12 of the sum, or after 49 terms.
        double sum = 1.0;
        double term = 1.0;
        for (int k = 1; k <= 49; ++k)
        {
            const double q = z / 2.0 / k;
            term *= q * q;
            sum += term;
            if (term < sum * 1e-12)
                break;
        }
        return sum;
    }
} // namespace

void designHalfBand (float taps[kHalfBandTaps]) noexcept
{
    constexpr int centre = kHalfBandTaps / 2;
    constexpr double beta = 8.0;
    const double windowScale = besselI0 (beta);

    double design[kHalfBandTaps];
    for (int i = 0; i < kHalfBandTaps; ++i)
    {
        const double n = static_cast<double> (i - centre);
        // Ideal half-band response sin(pi n / 2) / (pi n): zero at every even n other than the
        // centre, and 1/pi at n = ±1.
        const double ideal = i == centre ? 0.5 : std::sin (n * std::numbers::pi / 2.0) / (n * std::numbers::pi);
        const double r = n / static_cast<double> (centre);
        // r runs from -1 to 1 across the taps, and max keeps rounding from going below zero at the
        // ends, where the window is 1 / I0(beta).
        const double x = std::sqrt (std::max (0.0, 1.0 - r * r));
        design[i] = ideal * (besselI0 (beta * x) / windowScale);
    }

    // Dividing by the sum gives unit gain at 0 Hz.
    double sum = 0.0;
    for (const double tap : design)
        sum += tap;
    for (int i = 0; i < kHalfBandTaps; ++i)
        taps[i] = static_cast<float> (design[i] / sum);
}

HalfBandDecimator::HalfBandDecimator() noexcept
{
    designHalfBand (taps);
}

void HalfBandDecimator::push (float x) noexcept
{
    // Writing both copies keeps history[position] to history[position + 62] one contiguous window
    // after every push.
    history[position] = x;
    history[position + kHalfBandTaps] = x;
    if (++position == kHalfBandTaps)
        position = 0;
    // The count stops at 63, and any sample that is not +0 starts it again from 0.
    zeroRun = isPositiveZero (x) ? std::min (zeroRun + 1, kHalfBandTaps) : 0;
}

float HalfBandDecimator::process (float first, float second) noexcept
{
    push (first);
    push (second);

    // history[position] is the oldest of the last 63 samples.
    const float* window = history + position;
    float y = 0.0f;
    for (int k = 0; k < kHalfBandTaps; ++k)
        y += taps[k] * window[k];
    return y;
}

void HalfBandDecimator::processBlock (const float* in, float* out, int n, SimdLevel level) noexcept
{
    if (holdsOnlyZeros() && allPositiveZero (in, 2 * n))
    {
        skipZeros (n);
        std::fill_n (out, n, 0.0f);
        return;
    }

    // x: the 62 newest samples of the history, oldest first, then the 2n new ones.
    constexpr int kPrevious = kHalfBandTaps - 1;
    // Skipping the oldest slot leaves the 62 newest samples. Since 62 is even, in[2i] continues
    // the even stream at even[31 + i].
    const float* previous = history + position + 1;
    for (int m = 0; m < kPrevious / 2; ++m)
    {
        even[m] = previous[2 * m];
        odd[m] = previous[2 * m + 1];
    }
    for (int i = 0; i < n; ++i)
    {
        even[kPrevious / 2 + i] = in[2 * i];
        odd[kPrevious / 2 + i] = in[2 * i + 1];
    }
    simd::decimateKernel (level) (even, odd, taps, result, n);

    // What push does for each of the 2n samples: only the newest 63 stay in the ring.
    const int count = 2 * n;
    // The ring is overwritten only after the old samples have been copied into even and odd.
    position = writeDoubled (history, kHalfBandTaps, position, in, count);
    zeroRun = extendZeroRun (zeroRun, in, count, kHalfBandTaps);
    for (int i = 0; i < n; ++i)
        out[i] = result[i];
}

void HalfBandDecimator::skipZeros (std::int64_t n) noexcept
{
    // Two samples in per output; the ring is kHalfBandTaps long.
    position = static_cast<int> ((position + 2 * (n % kHalfBandTaps)) % kHalfBandTaps);
}

void HalfBandDecimator::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    position = 0;
    // A cleared history is all +0, so the run starts full.
    zeroRun = kHalfBandTaps;
}
} // namespace velmora
