#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace velmora::test
{
// Magnitude of the Hann-windowed spectrum of `signal` at `frequency`.
inline double windowedMagnitude (const std::vector<float>& signal, double sampleRate, double frequency)
{
    const double n = static_cast<double> (signal.size());
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum {};
    const std::complex<double> step = std::polar (1.0, -w);
    std::complex<double> phasor { 1.0, 0.0 };
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / n);
        sum += phasor * (hann * signal[i]);
        phasor *= step;
        if ((i & 1023) == 0)
            phasor /= std::abs (phasor);
    }
    return std::abs (sum);
}

// Frequency of the strongest spectral peak of `signal` between lo and hi, to a small fraction of a hertz:
// a coarse scan followed by a golden-section search around the best bin.
inline double peakFrequency (const std::vector<float>& signal, double sampleRate, double lo, double hi)
{
    const int steps = 400;
    double best = lo;
    double bestMagnitude = -1.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double f = lo + (hi - lo) * i / steps;
        const double m = windowedMagnitude (signal, sampleRate, f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }

    double a = best - (hi - lo) / steps;
    double b = best + (hi - lo) / steps;
    const double g = (std::sqrt (5.0) - 1.0) / 2.0;
    for (int i = 0; i < 40; ++i)
    {
        const double c = b - g * (b - a);
        const double d = a + g * (b - a);
        if (windowedMagnitude (signal, sampleRate, c) > windowedMagnitude (signal, sampleRate, d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

inline double cents (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
} // namespace velmora::test
