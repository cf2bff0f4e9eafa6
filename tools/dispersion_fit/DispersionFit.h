#pragma once

#include "StringDesign.h"

#include <array>
#include <vector>

namespace velmora::dispersion
{
// One row of the dispersion tables: per section, the pole frequency and the bandwidth in multiples
// of the string frequency.
struct DispersionRowFit
{
    int count = 0;
    std::array<double, kMaxDispersionSections> angle {};
    std::array<double, kMaxDispersionSections> bandwidth {};
};

// What the rows are fitted for: the internal rates the loops run at, the band whose partials should
// follow the stiff-string law (with a margin above it, so that a partial the loop puts just below
// its top is one of those fitted), the decay rates of a string at the default decay, and how closely
// the partials have to follow: an RMS deviation from the law over the partials fitted, and a B fitted
// to partials 1..8 within a share of the table's, at every rate.
struct FitSettings
{
    std::vector<double> rates { 88200.0, 96000.0, 192000.0 };
    double maxFrequency = 16000.0;
    double bandMargin = 1.03;
    double lossLow = 0.9;
    double lossHigh = 2.0;
    double bandRmsCents = 2.5;
    double lowTolerance = 0.12;
};

// Equal-tempered frequency of a note at A4 = 440 Hz.
double equalTemperedFrequency (int note) noexcept;

// The designed loop of note `note` (43..86) at `frequency` with the given row.
StringDesign designLoop (const DispersionRowFit& row, int note, double frequency, double sampleRate,
                         const FitSettings& settings) noexcept;

// Number of partials of the stiff-string law below maxFrequency at the note's equal-tempered
// frequency, counting those within the band's margin above it.
int partialsInBand (int note, const FitSettings& settings) noexcept;

// Whether the loop's partials 1..count follow the law as closely as the settings ask, at every rate.
bool followsLaw (const DispersionRowFit& row, int note, int count, const FitSettings& settings);

// The most partials from the fundamental up (at most the band's) for which followsLaw holds.
int partialsFollowingLaw (const DispersionRowFit& row, int note, const FitSettings& settings);

struct RowFitResult
{
    DispersionRowFit row;
    int partials = 0; // the row's loop follows the law over partials 1..partials
};

// Fits the row of `note` so that its loop follows the law with B = kInharmonicity over as many
// partials of the band as its sections allow, searching from `guess` partials and starting from the
// row `start` (directions the partials hardly see stay near it). A neighbouring note's row with as
// many sections, in rising pole order, bounds how far each section may move from it.
RowFitResult fitRow (int note, const DispersionRowFit& start, const DispersionRowFit* neighbour, int guess,
                     const FitSettings& settings);

// The row given for a note whose row is fixed (43, 60, 86), or null.
const DispersionRowFit* givenRow (int note) noexcept;

// The row with its sections in rising pole order.
DispersionRowFit sortedRow (const DispersionRowFit& row) noexcept;

// The row resampled to `count` sections: each row read as two curves over its sections in rising pole
// order, the pole frequency over the odd multiple 2i + 1 that the section sits near, and the bandwidth.
DispersionRowFit resampledRow (const DispersionRowFit& row, int count) noexcept;

// The row rounded to the five significant digits the table keeps.
DispersionRowFit roundedRow (const DispersionRowFit& row) noexcept;
} // namespace velmora::dispersion
