#pragma once

#include "StringDesign.h"

#include <vector>

namespace velmora::dispersion
{
// Phases (radians, unwrapped from 0 at DC) and group delays (samples) at w, radians per sample, of the
// parts of a designed waveguide loop; the cascade's phase is the engine's dispersionPhase.
double cascadeGroupDelay (const DispersionModes& modes, double w) noexcept;
double lossPhase (double pole, double w) noexcept; // of b0 / (1 + pole z^-1)
double lossGroupDelay (double pole, double w) noexcept;
double tuningPhase (const TuningCoefficients& c, double w) noexcept; // of the tuning allpass
double tuningGroupDelay (const TuningCoefficients& c, double w) noexcept;

// The phase the whole loop turns through: the lines' delay, the tuning allpass, the dispersion
// cascade and the loss filter; the nut's and the bridge's inversions cancel. The loop resonates
// where it is a whole number of turns.
double loopPhase (const StringDesign& design, double w) noexcept;
double loopGroupDelay (const StringDesign& design, double w) noexcept;

// The loop's partials below maxFrequency, in Hz: partial k is where the loop phase reaches -2 pi k.
std::vector<double> loopPartials (const StringDesign& design, double sampleRate, double maxFrequency);

// Frequency of partial n of a stiff string: n f0 sqrt (1 + B n^2).
double stiffStringPartial (double f0, double inharmonicity, int n) noexcept;

// f0 and B of the stiff-string law fitted to partials 1..count by least squares in cents, and the
// RMS of what is left, in cents.
struct StiffStringFit
{
    double f0 = 0.0;
    double inharmonicity = 0.0;
    double rmsCents = 0.0;
};
StiffStringFit fitStiffString (const double* partials, int count);

// RMS deviation, in cents, of partials 1..count from the law with the given f0 and B.
double rmsCentsFromLaw (const double* partials, int count, double f0, double inharmonicity);
} // namespace velmora::dispersion
