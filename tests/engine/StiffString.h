// Measuring how a string's partials follow the stiff-string law f_n = n f0 sqrt (1 + B n^2): the law
// fitted to measured partials, and the partials measured in a rendered signal.
#pragma once

#include "RadixTwoFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace velmora::test
{
struct StiffStringLaw
{
    double f0 = 0.0;
    double inharmonicity = 0.0;
    double rmsCents = 0.0; // of the partials around the fitted law
};

// f0 and B by a straight line through (n^2, (f_n / n)^2), which the law makes f0^2 + f0^2 B n^2,
// fitted by least squares to partials 1..count (partials[n - 1] is partial n).
inline StiffStringLaw fitStiffStringLaw (const std::vector<double>& partials, std::size_t count)
{
    count = std::min (count, partials.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double n = static_cast<double> (i + 1);
        const double x = n * n;
        const double y = (partials[i] / n) * (partials[i] / n);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double k = static_cast<double> (count);
    const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / k;

    StiffStringLaw law;
    law.f0 = std::sqrt (intercept);
    law.inharmonicity = slope / intercept;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double n = static_cast<double> (i + 1);
        const double cents = 1200.0 * std::log2 (partials[i] / (n * std::sqrt (intercept + slope * n * n)));
        sum += cents * cents;
    }
    law.rmsCents = std::sqrt (sum / k);
    return law;
}

// The partials of `frequencies` that lie below `top`.
inline std::size_t countBelow (const std::vector<double>& frequencies, double top)
{
    return static_cast<std::size_t> (std::count_if (frequencies.begin(), frequencies.end(), [top] (double f) { return f < top; }));
}

// Frequencies of the strongest peaks of `signal` near each of `guesses` (within a share `reach` of
// the guess either way): a Hann-windowed transform padded to at least four times the signal, the
// peak bin and a parabola through the logarithms of it and its neighbours.
inline std::vector<double> spectralPeaks (const std::vector<float>& signal, double sampleRate,
                                          const std::vector<double>& guesses, double reach)
{
    std::size_t size = 1;
    while (size < 4 * signal.size())
        size <<= 1;
    std::vector<std::complex<double>> x (size);
    const double length = static_cast<double> (signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        x[i] = signal[i] * (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / length));
    tools::transform (x);

    const double binWidth = sampleRate / static_cast<double> (size);
    const auto level = [&] (std::size_t bin) { return std::log (std::abs (x[bin]) + 1e-300); };
    std::vector<double> peaks;
    for (const double guess : guesses)
    {
        const auto lo = static_cast<std::size_t> (std::max (1.0, guess * (1.0 - reach) / binWidth));
        const auto hi = std::min (size / 2 - 2, static_cast<std::size_t> (guess * (1.0 + reach) / binWidth));
        std::size_t best = lo;
        for (std::size_t bin = lo; bin <= hi; ++bin)
            if (std::abs (x[bin]) > std::abs (x[best]))
                best = bin;
        const double a = level (best - 1), b = level (best), c = level (best + 1);
        const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        peaks.push_back ((static_cast<double> (best) + offset) * binWidth);
    }
    return peaks;
}
} // namespace velmora::test
