#pragma once

#include "SimdLevel.h"
#include "StringConstants.h"

#include <array>

namespace velmora
{
// Pole set of one dispersion cascade: `count` second-order allpass sections, each a conjugate pole
// pair at `angle` (radians) and `radius`. Entries from `count` on are 0.
struct DispersionModes
{
    int count = 0;
    std::array<float, kMaxDispersionSections> radius {};
    std::array<float, kMaxDispersionSections> angle {};
};

// Everything that makes one waveguide loop ring at its frequency with its decay and stiffness.
struct StringDesign
{
    double stretchedFrequency = 0.0; // Hz, f * sqrt (1 + B): what the loop is tuned to
    int loopDelay = kShortestLoop;   // whole samples of the loop, the lines' and the tuning allpass's
    float tuningA1 = 0.0f;           // tuning allpass (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2)
    float tuningA2 = 0.0f;
    float frac = 1.0f;               // the rest, 0.3..1.7, which the tuning allpass adds to its whole sample
    float period = 1.0f;             // sampleRate / stretchedFrequency, samples
    DispersionModes modes;           // the modes the design was made for
    float lossB0 = 1.0f;             // loss filter H(z) = lossB0 / (1 + lossA1 z^-1)
    float lossA1 = 0.0f;
};

// Coefficients of the second-order Thiran allpass that delays by d samples (maximally flat delay
// at DC, stable for d > 1): the tuning allpass of every loop. It supplies the loop's fraction and
// one of its whole samples (d = kTuningWholeSamples + frac), so that d stays near the middle of
// 1.5 .. 2.5, where the allpass's delay is close to d well up the spectrum; the lines hold the
// loop's other whole samples.
struct TuningCoefficients
{
    double a1, a2;
};
TuningCoefficients tuningCoefficients (double d) noexcept;

// The tuning allpass of a loop whose whole samples leave `fraction`: the fraction and the whole
// sample it holds.
TuningCoefficients tuningForFraction (double fraction) noexcept;

// Phase delay, in samples, of the tuning allpass with coefficients c at w (radians per sample).
double tuningPhaseDelay (const TuningCoefficients& c, double w) noexcept;

// The dispersion cascade of MIDI note `note` for a string sounding at `frequency`, at `sampleRate`.
// Notes outside the instrument's compass get no sections.
DispersionModes buildDispersionModes (int note, double frequency, double sampleRate) noexcept;

// The same cascade from one row of factors given directly: `count` sections (at most
// kMaxDispersionSections), each a pole at angleFactors[i] times the string frequency with a
// bandwidth of bandwidthFactors[i] times it.
DispersionModes buildDispersionModes (const double* angleFactors, const double* bandwidthFactors, int count,
                                      double frequency, double sampleRate) noexcept;

// Phase, in radians, of a dispersion cascade at w (radians per sample): each section's two poles
// with the numerator mirroring them outside the unit circle, unwrapped from 0 at DC.
double dispersionPhase (const DispersionModes& modes, double w) noexcept;

// Designs one waveguide loop. lossLow and lossHigh are the amplitude decay rates (nepers per second)
// wanted at the lower and upper fit frequency. Inputs that give no finite loop (a non-finite value,
// a frequency or sample rate of 0 or below) give a loop that returns nothing: loss gain 0, no
// dispersion sections, the shortest loop delay.
StringDesign designString (double frequency, double inharmonicity, double lossLow, double lossHigh,
                           double sampleRate, const DispersionModes& modes) noexcept;
// One design of a batch: designString's inputs, with the dispersion modes given as the note they
// are built for (a note outside the compass, such as 0, gets none). The sample rate is the batch's.
struct DesignRequest
{
    double frequency = 0.0;
    double inharmonicity = 0.0;
    double lossLow = 0.0;
    double lossHigh = 0.0;
    int note = 0;
};

// What a loop takes from its frequency, inharmonicity, dispersion modes and sample rate alone.
struct LoopFrequency
{
    double stretched = 0.0; // Hz, f * sqrt (1 + B)
    double omega = 0.0;     // radians per sample
    double sinOmega = 0.0;
    double cosOmega = 0.0;
    double period = 0.0;    // samples
    double phase = 0.0;     // of the dispersion cascade at omega
};

// What a design takes from its frequency, inharmonicity, note and sample rate alone (its modes, its
// loop frequency and the largest DC gain of its loss filter), kept between batches so that a design
// whose only new inputs are its decay rates does not compute it again.
struct DesignMemo
{
    bool valid = false;
    int note = 0;
    double frequency = 0.0;
    double inharmonicity = 0.0;
    double sampleRate = 0.0;

    DispersionModes modes;
    LoopFrequency loop;
    double dcLimit = 0.0;
};

// Most designs one batch takes.
inline constexpr int kMaxDesignBatch = 256;

// designString (request.frequency, request.inharmonicity, request.lossLow, request.lossHigh,
// sampleRate, buildDispersionModes (request.note, request.frequency, sampleRate)) for each of
// `count` requests (at most kMaxDesignBatch) into *out[i], identical bit for bit, with the loss-pole
// bisections of the batch run side by side on the vector lanes of `level`. memo[i] remembers
// request i's frequency-dependent part from one batch to the next.
void designStrings (const DesignRequest* requests, int count, double sampleRate, DesignMemo* memo, StringDesign* const* out,
                    SimdLevel level) noexcept;
} // namespace velmora
