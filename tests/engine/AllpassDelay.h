#pragma once

#include <complex>
#include <numbers>

namespace velmora::test
{
// Phase delay, in samples, of the second-order allpass (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2)
// at w (radians per sample), from its transfer function: its phase falls from 0 at DC to -2 pi at
// the Nyquist frequency, so it is unwrapped into (-2 pi, 0].
inline double allpassDelay (double a1, double a2, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> h = (a2 + a1 * z1 + z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    double phase = std::arg (h);
    while (phase > 0.0)
        phase -= 2.0 * std::numbers::pi;
    return -phase / w;
}
} // namespace velmora::test
