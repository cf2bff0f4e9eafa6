// Re-tuning a waveguide for a pitch offset in cents, from its design and without redesigning: the
// loop is shortened or lengthened by the share of a period the offset asks for, split into whole
// samples for the lines and a fraction for the tuning allpass.
#pragma once

#include "StringDesign.h"
#include "StringWaveguide.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora
{
// The period ratio of a pitch offset in cents.
inline double periodRatio (float cents) noexcept
{
    return std::pow (2.0, -static_cast<double> (cents) / 1200.0);
}

// Sets the loop of `s` to `ratio` times the period of its design.
inline void bendWaveguide (StringWaveguide& s, const StringDesign& design, double ratio) noexcept
{
    double D = static_cast<double> (design.loopDelay) + static_cast<double> (design.frac)
             - (1.0 - ratio) * static_cast<double> (design.period);
    if (! std::isfinite (D)) // a bend that is not a number leaves the design's own tuning
        D = static_cast<double> (design.loopDelay) + static_cast<double> (design.frac);

    double N = std::floor (D - 0.5);
    if (N < 4.0)
        N = 4.0;
    N = std::min (N, static_cast<double> (INT_MAX));
    s.split (static_cast<int> (N));
    const double d = std::clamp (D - N, 0.3, 1.7);
    s.tuningCoef = static_cast<float> ((1.0 - d) / (1.0 + d));
}
} // namespace velmora
