// Re-tuning a waveguide for a pitch offset in cents, from its design and without redesigning: the
// loop is shortened or lengthened by the share of a period the offset asks for, split into whole
// samples and a fraction for the tuning allpass.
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

// A design's loop at `ratio` times its period: whole samples and the fraction left for the tuning
// allpass. While the fraction over the design's own whole samples stays within what the allpass
// takes (0.1 to 1.9), the whole samples stay the design's, so that small bends and the glide after a
// stroke move no line (the glide's six cents at the most make a sample on a loop of 300 samples, so
// longer loops may still move one): a line moved during the hammer's contact moves the strike point,
// and with the allpass's jump to the other end of its range it clicks.
struct BentLoop
{
    int loopDelay;
    double fraction;
};

inline BentLoop bendLoop (const StringDesign& design, double ratio) noexcept
{
    double D = static_cast<double> (design.loopDelay) + static_cast<double> (design.frac)
             - (1.0 - ratio) * static_cast<double> (design.period);
    if (! std::isfinite (D)) // a bend that is not a number leaves the design's own tuning
        D = static_cast<double> (design.loopDelay) + static_cast<double> (design.frac);

    const double own = static_cast<double> (design.loopDelay);
    double N = D - own >= 0.1 && D - own <= 1.9 ? own : std::floor (D - 0.5);
    if (N < 5.0)
        N = 5.0;
    N = std::min (N, static_cast<double> (INT_MAX));
    return { static_cast<int> (N), D - N };
}

inline void tuneBentLoop (StringWaveguide& s, const BentLoop& loop) noexcept
{
    const TuningCoefficients c = tuningCoefficients (1.0 + std::clamp (loop.fraction, 0.1, 1.9));
    s.tuning.a1 = static_cast<float> (c.a1);
    s.tuning.a2 = static_cast<float> (c.a2);
}

// Sets the loop of `s` to `ratio` times the period of its design.
inline void bendWaveguide (StringWaveguide& s, const StringDesign& design, double ratio) noexcept
{
    const BentLoop loop = bendLoop (design, ratio);
    s.split (loop.loopDelay);
    tuneBentLoop (s, loop);
}

// The same for a struck string, whose strike point keeps to that of the same string, bent alike, at
// kReferenceInternalRate (`reference` is its design there, rateScale the current rate over that one).
inline void bendWaveguide (StringWaveguide& s, const StringDesign& design, const StringDesign& reference, double ratio,
                           double rateScale) noexcept
{
    const BentLoop loop = bendLoop (design, ratio);
    s.split (loop.loopDelay, bendLoop (reference, ratio).loopDelay, rateScale);
    tuneBentLoop (s, loop);
}
} // namespace velmora
