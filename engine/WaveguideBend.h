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

// The fractions a bent loop's tuning allpass takes over its whole samples: its delay stays
// within 1.1 and 2.9 samples, where it is stable and close to its delay up the spectrum.
inline constexpr double kBentFractionLow = 0.1;
inline constexpr double kBentFractionHigh = 1.9;

// A design's loop at `ratio` times its period: whole samples and the fraction left for the tuning
// allpass. While the fraction over the design's own whole samples stays within what the allpass
// takes, the whole samples stay the design's, so that small bends and the glide after a stroke move
// no line: a line moved during the hammer's contact moves the strike point, and with the
// allpass's jump to the other end of its range it clicks. The glide (six cents at the most, 0.35 %
// of the period) may still move a line of a loop whose fraction has less room than that.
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
    double N = D - own >= kBentFractionLow && D - own <= kBentFractionHigh ? own : std::floor (D - 0.5);
    if (N < kShortestLoop)
        N = kShortestLoop;
    N = std::min (N, static_cast<double> (INT_MAX));
    return { static_cast<int> (N), D - N };
}

inline void tuneBentLoop (StringWaveguide& s, const BentLoop& loop) noexcept
{
    const TuningCoefficients c = tuningForFraction (std::clamp (loop.fraction, kBentFractionLow, kBentFractionHigh));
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
