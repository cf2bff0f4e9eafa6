/*
 * Designs slope-1 low and high shelves for StereoBiquad. Both derive three shared terms from rate,
 * corner and gain, then pass six raw coefficients to setCoefficients, which divides by a0.
 */
#include "StereoBiquad.h"

#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
    struct ShelfTerms
    {
        double a, c, beta;
    };

    ShelfTerms shelfTerms (double sampleRate, double frequency, double gainDb) noexcept
    {
        // a is the square root of the linear gain: +6 dB gives 10^(6/40), about 1.41.
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
        // With a slope of 1, alpha is sin(w0)/2 times sqrt(2).
        const double alpha = std::sin (w0) / 2.0 * std::numbers::sqrt2;
        return { a, std::cos (w0), 2.0 * std::sqrt (a) * alpha };
    }
} // namespace

void StereoBiquad::designLowShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    const auto [a, c, beta] = shelfTerms (sampleRate, frequency, gainDb);
    // With gainDb 0, a is 1 and each numerator term equals its denominator term, so the shelf
    // passes the signal flat.
    setCoefficients (a * ((a + 1.0) - (a - 1.0) * c + beta),
                     2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                     a * ((a + 1.0) - (a - 1.0) * c - beta),
                     (a + 1.0) + (a - 1.0) * c + beta,
                     -2.0 * ((a - 1.0) + (a + 1.0) * c),
                     (a + 1.0) + (a - 1.0) * c - beta);
}

void StereoBiquad::designHighShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    const auto [a, c, beta] = shelfTerms (sampleRate, frequency, gainDb);
    setCoefficients (a * ((a + 1.0) + (a - 1.0) * c + beta),
                     -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                     a * ((a + 1.0) + (a - 1.0) * c - beta),
                     (a + 1.0) - (a - 1.0) * c + beta,
                     2.0 * ((a - 1.0) - (a + 1.0) * c),
                     (a + 1.0) - (a - 1.0) * c - beta);
}
} // namespace velmora
