/*
 * Signal helpers for filter tests: seeded uniform noise, the frequency response of a float
 * sequence, its gain in dB, and direct convolution, with all sums kept in double.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace velmora::test
{
// Uniform noise in [-scale, scale), reproducible from its seed.
inline std::vector<float> randomSignal (std::size_t length, std::uint32_t seed, float scale = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-scale, scale);
    std::vector<float> signal (length);
    for (float& x : signal)
        x = distribution (generator);
    return signal;
}

// Frequency response of a finite sequence at a frequency given in cycles per sample, in double.
inline std::complex<double> dtft (const float* h, std::size_t length, double cyclesPerSample)
{
    std::complex<double> sum;
    // The negative sign gives the transform kernel e^(-i w n); 0.5 cycles per sample is the
    // Nyquist frequency.
    const double w = -2.0 * std::numbers::pi * cyclesPerSample;
    for (std::size_t n = 0; n < length; ++n)
        sum += static_cast<double> (h[n]) * std::polar (1.0, w * static_cast<double> (n));
    return sum;
}

inline std::complex<double> dtft (const std::vector<float>& h, double cyclesPerSample)
{
    return dtft (h.data(), h.size(), cyclesPerSample);
}

inline double gainDb (std::complex<double> response)
{
    // A zero response gives negative infinity dB.
    return 20.0 * std::log10 (std::abs (response));
}

// Full linear convolution in double.
inline std::vector<double> convolveDirect (const std::vector<float>& x, const std::vector<float>& h, std::size_t outputLength)
{
    std::vector<double> y (outputLength, 0.0);
    for (std::size_t i = 0; i < x.size() && i < outputLength; ++i)
    {
        // A zero input sample contributes nothing, so it is skipped.
        if (x[i] == 0.0f)
            continue;
        // Terms past outputLength are dropped, so any length below x.size() + h.size() - 1
        // truncates the convolution.
        const std::size_t end = std::min (h.size(), outputLength - i);
        for (std::size_t j = 0; j < end; ++j)
            y[i + j] += static_cast<double> (x[i]) * static_cast<double> (h[j]);
    }
    return y;
}
} // namespace velmora::test
