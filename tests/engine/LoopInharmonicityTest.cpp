// The strings' partials against the inharmonicity table: computed from each designed loop's filter
// coefficients and line delays, and measured in rendered notes.

#include "DispersionTables.h"
#include "EngineFixture.h"
#include "Spectrum.h"
#include "StiffString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

using velmora::StringWaveguide;
using velmora::test::fitStiffStringLaw;

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double tableB (int note) { return velmora::kInharmonicity[static_cast<std::size_t> (note - 43)]; }

// Chromatic, equal temperament at A4 = 440 Hz: every note 43..86 has a course at its own pitch.
velmora::EngineParams chromaticEqual()
{
    velmora::EngineParams p;
    p.thaat = 10;
    p.intonation = 1;
    return p;
}

// The strings of every note as the string set designs them at an internal rate, without the rest of
// an engine.
std::unique_ptr<velmora::SantoorEngine> stringsAt (double internalRate)
{
    auto engine = std::make_unique<velmora::SantoorEngine>();
    engine->internalRate = internalRate;
    engine->allocateCourseLines (internalRate);
    engine->buildStringSet (chromaticEqual());
    return engine;
}

// Response of the waveguide's loop at w, radians per sample: its line delays, tuning allpass,
// dispersion sections and loss filter as loaded; the inversions at the nut and at the bridge cancel.
std::complex<double> loopResponse (const StringWaveguide& s, int delay, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto allpass = [&] (const velmora::DispersionSection& section)
    {
        const double a1 = section.a1, a2 = section.a2;
        return (a2 + a1 * z1 + z2) / (1.0 + a1 * z1 + a2 * z2);
    };
    std::complex<double> h = std::polar (1.0, -w * delay) * allpass (s.tuning);
    for (int i = 0; i < s.sectionCount; ++i)
        h *= allpass (s.sections[static_cast<std::size_t> (i)]);
    return h * static_cast<double> (s.lossB0) / (1.0 + static_cast<double> (s.lossA1) * z1);
}

// The loop's partials below `top` Hz: partial k is where the loop's phase, followed up from 0 at DC
// in steps too small for it to turn half a cycle, has fallen by k whole cycles.
std::vector<double> loopPartials (const StringWaveguide& s, double rate, double top)
{
    int delay = 0;
    for (const auto& line : s.lines)
        delay += line.delay;
    // Bounds on the group delay: the lines, the tuning allpass (at most 6 samples for the delays it
    // is given), and each section's pole, 2 / (1 - r) at the most.
    double slowest = delay + 6.0;
    for (int i = 0; i < s.sectionCount; ++i)
        slowest += 1.0 + 2.0 / (1.0 - std::sqrt (static_cast<double> (s.sections[static_cast<std::size_t> (i)].a2)));
    const double step = 1.5 / slowest;

    std::vector<double> partials;
    const double end = kTwoPi * top / rate;
    double w = 0.0, phase = 0.0;
    double argument = std::arg (loopResponse (s, delay, 0.0));
    const auto turn = [&] (double fromArgument, double to)
    { return std::remainder (std::arg (loopResponse (s, delay, to)) - fromArgument, kTwoPi); };
    while (w < end)
    {
        const double next = w + step;
        const double nextPhase = phase + turn (argument, next);
        const double target = -kTwoPi * static_cast<double> (partials.size() + 1);
        if (nextPhase <= target)
        {
            double lo = w, hi = next;
            for (int i = 0; i < 60; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                (phase + turn (argument, mid) > target ? lo : hi) = mid;
            }
            const double partial = 0.5 * (lo + hi) * rate / kTwoPi;
            if (partial >= top)
                break;
            partials.push_back (partial);
        }
        argument = std::arg (loopResponse (s, delay, next));
        phase = nextPhase;
        w = next;
    }
    return partials;
}

// Highest frequency, in kHz, up to which each note's loop follows the law: 16 where the note's
// sections reach that far, lower where too few sections must cover too many partials (the bass
// rows have 16 sections for up to 93 partials; rows 43 and 60 are the instrument's own).
constexpr double kLawHoldsUpTo[44] = {
    7.5, 8.0, 9.0, 9.5, 10.0, 11.0, 11.5, 12.5, 13.0,  // 43-51
    13.0, 13.5, 13.5, 13.5, 14.0, 14.0, 14.0, 14.0,    // 52-59
    12.0, 13.5, 14.5, 14.5, 14.5, 12.5, 15.0, 12.5,    // 60-67
    16.0, 14.5, 16.0, 16.0, 16.0,                      // 68-72
    12.5, 13.5, 14.0,                                  // 73-75
    16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, // 76-86
};
} // namespace

// Each string of each course at the internal rates of 44.1, 48, 96 and 192 kHz hosts (88.2, 96, 96
// and 192 kHz): B fitted to partials 1-8 of the loop as the string set designed it, within 15 % of the
// table's. The middle string sounds the course frequency; the outer ones are detuned by the default
// unison spread, which moves where the tuning allpass's fraction falls and with it, for the shortest
// loops, a few per cent of B: row 86, the instrument's own, gives its upper string 16 % more at 88.2 kHz.
TEST (LoopInharmonicity, LowPartialsOfEveryStringFollowItsNotesB)
{
    for (const double rate : { 88200.0, 96000.0, 192000.0 })
    {
        const auto engine = stringsAt (rate);
        ASSERT_EQ (engine->stringSet.count, 44);
        for (const auto& course : engine->courses)
            for (std::size_t k = 0; k < course.strings.size(); ++k)
            {
                const auto partials = loopPartials (course.strings[k], engine->internalRate, 16000.0);
                ASSERT_GE (partials.size(), 8u) << course.note;
                const auto law = fitStiffStringLaw (partials, 8);
                const double share = law.inharmonicity / tableB (course.note);
                const double tolerance = course.note == 86 && k != 1 ? 0.17 : 0.15;
                EXPECT_NEAR (share, 1.0, tolerance) << "note " << course.note << " string " << k << " at " << rate;
                EXPECT_LE (law.rmsCents, 2.5) << "note " << course.note << " string " << k << " at " << rate;
                EXPECT_NEAR (law.f0, course.designs[k].stretchedFrequency / std::sqrt (1.0 + tableB (course.note)),
                             1e-3 * law.f0) << "note " << course.note;
            }
    }
}

// The middle string's partials below each note's reach: B fitted to them within 15 % of the table's,
// and within 2.5 cents RMS of the fitted law.
TEST (LoopInharmonicity, PartialsFollowTheLawAsHighAsEachNotesSectionsReach)
{
    for (const double rate : { 88200.0, 96000.0, 192000.0 })
    {
        const auto engine = stringsAt (rate);
        for (const auto& course : engine->courses)
        {
            const double top = 1000.0 * kLawHoldsUpTo[course.note - 43];
            const auto partials = loopPartials (course.strings[1], engine->internalRate, top);
            const auto law = fitStiffStringLaw (partials, partials.size());
            EXPECT_NEAR (law.inharmonicity / tableB (course.note), 1.0, 0.15)
                << "note " << course.note << ", " << partials.size() << " partials at " << rate;
            EXPECT_LE (law.rmsCents, 2.5) << "note " << course.note << ", " << partials.size() << " partials at " << rate;
        }
    }
}

// A string's partials lie where they lie at 96 kHz at every internal rate the strings run at: from
// 2 to 8 kHz within a tenth of a cent at 88.2, 176.4 and 192 kHz (0.05 cents as built) and within
// 1.5 cents at 44.1 kHz, whose Nyquist frequency is close (1.0); below 2 kHz, where the dispersion
// rows' own realisation at each rate sets it, within a quarter of a cent (0.22). The lines and the
// tuning allpass give the loop the delay it is designed for up the spectrum, not just at the
// fundamental: a first-order tuning allpass, whose delay falls off its fraction by as much as the
// fraction lies from one sample, put the partials from 2 to 8 kHz up to 0.8 cents apart (3.9 at
// 44.1 kHz), and with them whatever coincides with them.
TEST (LoopInharmonicity, PartialsAreTheSameAtEveryInternalRate)
{
    const auto reference = stringsAt (96000.0);
    struct Case { double rate, upperTolerance; };
    for (const Case rate : { Case { 44100.0, 1.5 }, Case { 88200.0, 0.1 }, Case { 176400.0, 0.1 }, Case { 192000.0, 0.1 } })
    {
        const auto engine = stringsAt (rate.rate);
        for (std::size_t c = 0; c < engine->courses.size(); ++c)
        {
            const auto& course = engine->courses[c];
            const auto& at96k = reference->courses[c];
            ASSERT_EQ (course.note, at96k.note);
            const auto partials = loopPartials (course.strings[1], engine->internalRate, 8000.0);
            const auto expected = loopPartials (at96k.strings[1], reference->internalRate, 8000.0);
            // A partial just below 8 kHz may lie just above it at another rate.
            ASSERT_LE (std::max (partials.size(), expected.size()) - std::min (partials.size(), expected.size()), 1u);
            for (std::size_t k = 0; k < std::min (partials.size(), expected.size()); ++k)
                EXPECT_NEAR (1200.0 * std::log2 (partials[k] / expected[k]), 0.0, expected[k] < 2000.0 ? 0.25 : rate.upperTolerance)
                    << "note " << course.note << ", partial " << k + 1 << " at " << rate.rate;
        }
    }
}

// Single notes rendered by the engine with the sympathetic strings, the reverb, the unison spread and
// the stroke variation off, one a second, each held for 0.7 s: the peaks of partials 1-8 between 0.1
// and 0.7 s after the strike follow the note's B. A released note is 60 dB down in 80 ms, long
// before the next one.
TEST (LoopInharmonicity, RenderedNotesFollowTheirB)
{
    velmora::EngineParams p = chromaticEqual();
    p.resonance = 0.0f;
    p.reverb = 0.0f;
    p.spread = 0.0f;
    p.variation = 0.0f;
    const int notes[] = { 55, 67, 76 };
    for (const double hostRate : { 48000.0, 44100.0 })
    {
        const auto engine = velmora::test::preparedEngine (hostRate, p);
        const auto second = static_cast<int> (hostRate);
        const auto frames = static_cast<std::size_t> (std::size (notes)) * static_cast<std::size_t> (second);
        std::vector<float> left (frames), right (frames);
        {
            velmora::BlockRenderer renderer (*engine, left.data(), right.data(), static_cast<int> (frames));
            for (std::size_t i = 0; i < std::size (notes); ++i)
            {
                const auto key = static_cast<std::uint8_t> (notes[i]);
                const std::uint8_t on[3] = { 0x90, key, 100 }, off[3] = { 0x80, key, 0 };
                renderer.handleEvent (static_cast<int> (i) * second, on, 3);
                renderer.handleEvent (static_cast<int> (i) * second + 7 * second / 10, off, 3);
            }
            renderer.finish();
        }

        for (std::size_t i = 0; i < std::size (notes); ++i)
        {
            const int note = notes[i];
            const std::size_t start = i * static_cast<std::size_t> (second);
            std::vector<float> mono;
            for (std::size_t j = start + static_cast<std::size_t> (second / 10); j < start + static_cast<std::size_t> (7 * second / 10); ++j)
                mono.push_back (left[j] + right[j]);

            const double f = 440.0 * std::exp2 ((note - 69) / 12.0);
            const double b = tableB (note);
            std::vector<double> law;
            for (int n = 1; n <= 8; ++n)
                law.push_back (n * f * std::sqrt (1.0 + b * n * n));
            const auto peaks = velmora::test::spectralPeaks (mono, hostRate, law, 0.02);
            const auto fit = fitStiffStringLaw (peaks, peaks.size());
            EXPECT_NEAR (fit.inharmonicity / b, 1.0, 0.15) << "note " << note << " at " << hostRate;
            EXPECT_LE (fit.rmsCents, 2.5) << "note " << note << " at " << hostRate;
            EXPECT_NEAR (velmora::test::cents (fit.f0, f), 0.0, 1.0) << "note " << note << " at " << hostRate;
        }
    }
}
