/*
 * Tests designString, which turns a string's frequency, inharmonicity, low and high decay rates,
 * sample rate and dispersion modes into a StringDesign. The StringDesign holds a stretched
 * frequency, a whole-sample loop delay, a tuning allpass with its fraction, a one-pole loss filter
 * and the dispersion sections. The checks cover worked values, the loss fit at two frequencies,
 * the minimum decay rate, the tuning phase delay, clamping for very short and very long loops, and
 * the silent fallback for inputs with no finite loop. buildDispersionModes is tested for its pole
 * placement. The SIMD bisection kernel must match a scalar copy of the loss-pole bisection bit for
 * bit at every level the processor offers.
 */
#include "AllpassDelay.h"
#include "DispersionTables.h"
#include "SimdLevels.h"
#include "StringDesign.h"
#include "simd/DesignKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using velmora::DispersionModes;
using velmora::StringDesign;
using velmora::designString;

namespace
{
constexpr double kPi = std::numbers::pi;

// |H| of the loss filter b0 / (1 + a1 z^-1) at frequency f.
double lossGain (const StringDesign& d, double f, double rate)
{
    // z^-1 on the unit circle at angle -2 pi f / rate; the float coefficients are widened so the
    // gain is computed in double.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    return std::abs (static_cast<double> (d.lossB0) / (1.0 + static_cast<double> (d.lossA1) * z1));
}
} // namespace

TEST (StringDesign, WorkedValues)
{
    // period is rate / stretched frequency: 96000 / 440 = 218.1818, 96000 / 1000 = 96, 96000 /
    // 20000 = 4.8; stretched is f * sqrt (1 + B), so 440 * sqrt (1.00026724) = 440.0588.
    struct Case
    {
        double frequency, inharmonicity;
        double stretched;
        int loopDelay;
        double frac, a1, a2, period;
    };
    const Case cases[] = {
        { 440.0, 0.0, 440.0, 217, 1.1086717, -0.0699152, 0.0094329, 218.181818 },
        { 440.0, 0.00026724, 440.0587889, 217, 1.0795242, -0.0516470, 0.0068334, 218.152671 },
        { 1000.0, 0.0, 1000.0, 95, 0.9666501, 0.0224832, -0.0027395, 96.0 },
        // The shortest loop there is leaves the allpass less than it is asked for.
        { 20000.0, 0.0, 20000.0, 5, 0.4868993, 0.4126429, -0.0288101, 4.8 },
    };
    for (const auto& c : cases)
    {
        // Decay rates 0.9 and 2.0 at 96 kHz with empty modes, so no dispersion section may appear.
        const StringDesign d = designString (c.frequency, c.inharmonicity, 0.9, 2.0, 96000.0, DispersionModes {});
        EXPECT_NEAR (d.stretchedFrequency, c.stretched, 1e-6) << c.frequency;
        EXPECT_EQ (d.loopDelay, c.loopDelay) << c.frequency;
        EXPECT_NEAR (d.frac, c.frac, 1e-6) << c.frequency;
        EXPECT_NEAR (d.tuningA1, c.a1, 1e-6) << c.frequency;
        EXPECT_NEAR (d.tuningA2, c.a2, 1e-6) << c.frequency;
        EXPECT_NEAR (d.period, c.period, 1e-4) << c.frequency;
        EXPECT_EQ (d.modes.count, 0);
    }

    // A negative lossA1 makes the loss fall with frequency, so the treble decays faster than the
    // bass.
    const StringDesign a = designString (440.0, 0.0, 0.9, 2.0, 96000.0, DispersionModes {});
    EXPECT_NEAR (a.lossA1, -0.06817154, 1e-7);
    EXPECT_NEAR (a.lossB0, 0.93008070, 1e-7);
}

TEST (StringDesign, LossFilterMeetsBothDecayRatesAtTheFitFrequencies)
{
    // The fit frequencies are 1000 and 4000 Hz, or 0.2 and 0.45 of the rate below 5000 and 8889 Hz.
    struct Case { double rate, frequency, f1, f2; };
    // Worked fit frequencies: at 8 kHz, 0.2 * 8000 = 1600 exceeds 1000, so 1000 stays, and 0.45 *
    // 8000 = 3600 is below 4000; at 4 kHz both shrink to 800 and 1800.
    const Case cases[] = {
        { 96000.0, 440.0, 1000.0, 4000.0 },
        { 44100.0, 98.0, 1000.0, 4000.0 },
        { 8000.0, 100.0, 1000.0, 3600.0 },
        { 4000.0, 100.0, 800.0, 1800.0 },
    };
    for (const auto& c : cases)
        for (const double decay : { 0.25, 1.0, 2.0 })
        {
            // Larger decay values divide both rates: decay 0.25 gives 3.6 and 8.0, decay 2 gives
            // 0.45 and 1.0.
            const double lossLow = 0.9 / decay;
            const double lossHigh = 2.0 / decay;
            const StringDesign d = designString (c.frequency, 0.0, lossLow, lossHigh, c.rate, DispersionModes {});
            // Per period: exp (-sigma / f) at each fit frequency.
            const double g1 = lossGain (d, c.f1, c.rate);
            const double g2 = lossGain (d, c.f2, c.rate);
            // Matching g1 and the ratio g2 / g1 together means g2 itself is exp (-lossHigh / f).
            EXPECT_NEAR (g1, std::exp (-lossLow / c.frequency), 2e-6) << c.rate << " " << decay;
            EXPECT_NEAR (g2 / g1, std::exp (-(lossHigh - lossLow) / c.frequency), 2e-6) << c.rate << " " << decay;
            EXPECT_LT (d.lossA1, 0.0f);
        }
}

TEST (StringDesign, EqualDecayRatesGiveAFlatLoss)
{
    const StringDesign d = designString (440.0, 0.0, 1.0, 1.0, 96000.0, DispersionModes {});
    // The bisection brackets the pole in [-0.999, 0] and halves it 50 times, so a flat loss leaves
    // a1 no more than one final bracket width from zero.
    EXPECT_LE (std::abs (d.lossA1), 0.999 / std::ldexp (1.0, 50));
    EXPECT_NEAR (d.lossB0, std::exp (-1.0 / 440.0), 1e-7);

    // A falling treble decay is not honoured: the loss stays flat.
    const StringDesign inverted = designString (440.0, 0.0, 2.0, 0.9, 96000.0, DispersionModes {});
    // High rate below low rate: the pole search finds nothing to bend and returns next to zero.
    EXPECT_LE (std::abs (inverted.lossA1), 0.999 / std::ldexp (1.0, 50));
}

TEST (StringDesign, EveryLoopLosesAtLeastFiveHundredthsOfANeperPerSecond)
{
    for (const double lossLow : { 0.0, 0.01, 0.049 })
    {
        const StringDesign d = designString (220.0, 0.0, lossLow, lossLow, 96000.0, DispersionModes {});
        // At DC z^-1 = 1, so the loss filter's gain is b0 / (1 + a1).
        const double dcGain = d.lossB0 / (1.0 + d.lossA1);
        // Rates 0, 0.01 and 0.049 are all raised to 0.05, giving exp (-0.05 / 220) per period
        // whatever was asked.
        EXPECT_NEAR (dcGain, std::exp (-0.05 / 220.0), 1e-7) << lossLow;
        EXPECT_LT (dcGain, 1.0);
    }
    // Above the bound the wanted rate is kept.
    const StringDesign d = designString (220.0, 0.0, 0.2, 0.2, 96000.0, DispersionModes {});
    EXPECT_NEAR (d.lossB0 / (1.0 + d.lossA1), std::exp (-0.2 / 220.0), 1e-7);
}

// The tuning allpass's phase delay, as the design refines its fraction against it, is that of its
// transfer function: -arg H (e^jw) / w, H computed here in complex arithmetic, for the delays the
// allpass is given and across the band.
TEST (StringDesign, TuningPhaseDelayIsThatOfTheAllpass)
{
    // Delays across the range the tuning allpass is used in, from just over one sample to just
    // under three.
    for (const double d : { 1.1, 1.5, 2.0, 2.5, 2.9 })
    {
        const velmora::TuningCoefficients c = velmora::tuningCoefficients (d);
        for (const double w : { 0.001, 0.05, 0.3, 1.0, 2.0, 3.0 })
            EXPECT_NEAR (velmora::tuningPhaseDelay (c, w), velmora::test::allpassDelay (c.a1, c.a2, w), 1e-9) << d << " at " << w;
        // At DC the delay is d itself.
        EXPECT_NEAR (velmora::tuningPhaseDelay (c, 1e-6), d, 1e-9) << d;
    }
}

TEST (StringDesign, ShortLoopsKeepTheShortestDelayAndAReachableFraction)
{
    // Periods from 4.8 down to about 2.04 samples, all shorter than the five-sample minimum loop.
    for (const double f : { 20000.0, 30000.0, 40000.0, 47000.0 })
    {
        const StringDesign d = designString (f, 0.0, 0.9, 2.0, 96000.0, DispersionModes {});
        EXPECT_EQ (d.loopDelay, 5) << f;
        EXPECT_GE (d.frac, 0.3f) << f;
        EXPECT_LE (d.frac, 1.7f) << f;
        // The tuning allpass delays by the fraction and one whole sample.
        EXPECT_NEAR (velmora::test::allpassDelay (d.tuningA1, d.tuningA2, 1e-4), 1.0 + d.frac, 1e-5) << f;
    }
}

TEST (StringDesign, DispersionCompensationShortensTheLoopDelay)
{
    // The cascade's phase delay is taken out of the lines; the fraction is refined against it.
    const double f = 97.99885899543659;
    const double b = velmora::kInharmonicity[0];
    // Note 43 gives 16 sections, as the count checked below shows.
    const auto modes = velmora::buildDispersionModes (43, f, 96000.0);
    const StringDesign plain = designString (f, b, 0.9, 2.0, 96000.0, DispersionModes {});
    const StringDesign dispersive = designString (f, b, 0.9, 2.0, 96000.0, modes);

    // Dispersion only moves delay from the lines into the cascade, so pitch and period are
    // bit-identical to the plain design.
    EXPECT_EQ (dispersive.stretchedFrequency, plain.stretchedFrequency);
    EXPECT_EQ (dispersive.period, plain.period);
    EXPECT_LT (dispersive.loopDelay, plain.loopDelay - 16); // 16 sections of at least a sample each
    EXPECT_EQ (dispersive.modes.count, 16);
    // The design carries the caller's poles through unchanged.
    EXPECT_EQ (dispersive.modes.angle, modes.angle);
    EXPECT_EQ (dispersive.modes.radius, modes.radius);
}

TEST (StringDesign, InputsWithoutAFiniteLoopGiveASilentLoop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double f, b, low, high, rate; const char* what; };
    // Every case must give the same fallback design: loopDelay 5, zero coefficients, frac 1,
    // period 1, stretched frequency 0, no sections, and lossB0 = 0, so any wave in the loop is
    // multiplied by zero.
    const Case cases[] = {
        { nan, 0.0, 0.9, 2.0, 96000.0, "NaN frequency" },
        { inf, 0.0, 0.9, 2.0, 96000.0, "infinite frequency" },
        { 0.0, 0.0, 0.9, 2.0, 96000.0, "zero frequency" },
        { -440.0, 0.0, 0.9, 2.0, 96000.0, "negative frequency" },
        { 1e-320, 0.0, 0.9, 2.0, 96000.0, "subnormal frequency" },
        { 440.0, nan, 0.9, 2.0, 96000.0, "NaN inharmonicity" },
        { 440.0, -2.0, 0.9, 2.0, 96000.0, "inharmonicity below -1" },
        { 440.0, 0.0, nan, 2.0, 96000.0, "NaN low decay rate" },
        { 440.0, 0.0, 0.9, inf, 96000.0, "infinite high decay rate" },
        { 440.0, 0.0, 0.9, 2.0, nan, "NaN rate" },
        { 440.0, 0.0, 0.9, 2.0, inf, "infinite rate" },
        { 440.0, 0.0, 0.9, 2.0, 0.0, "zero rate" },
        { 440.0, 0.0, 0.9, 2.0, -96000.0, "negative rate" },
    };
    // Non-empty modes, so a count of 0 shows the fallback drops them rather than passing them
    // through.
    const auto modes = velmora::buildDispersionModes (69, 440.0, 96000.0);
    for (const auto& c : cases)
    {
        const StringDesign d = designString (c.f, c.b, c.low, c.high, c.rate, modes);
        EXPECT_EQ (d.loopDelay, 5) << c.what;
        EXPECT_EQ (d.tuningA1, 0.0f) << c.what;
        EXPECT_EQ (d.tuningA2, 0.0f) << c.what;
        EXPECT_EQ (d.frac, 1.0f) << c.what;
        EXPECT_EQ (d.period, 1.0f) << c.what;
        EXPECT_EQ (d.stretchedFrequency, 0.0) << c.what;
        EXPECT_EQ (d.modes.count, 0) << c.what;
        EXPECT_EQ (d.lossB0, 0.0f) << c.what;
        EXPECT_EQ (d.lossA1, 0.0f) << c.what;
    }
}

TEST (StringDesign, AnAbsurdlyLongLoopStaysInsideTheIntegerRange)
{
    // 1e-300 Hz asks for a period near 9.6e304 samples, clamped to 2^30; the per-period gain exp
    // (-0.9 / 1e-300) underflows, so lossB0 is 0.
    const StringDesign d = designString (1e-300, 0.0, 0.9, 2.0, 96000.0, DispersionModes {});
    EXPECT_EQ (d.loopDelay, 1 << 30);
    EXPECT_TRUE (std::isfinite (d.tuningA1) && std::isfinite (d.tuningA2));
    EXPECT_EQ (d.frac, 1.5f);
    EXPECT_EQ (d.lossB0, 0.0f);
}

TEST (DispersionModes, PolesFromTheNotesRowScaledToTheStringFrequency)
{
    const double f = 261.6255653005986;
    const auto modes = velmora::buildDispersionModes (60, f, 96000.0);
    // Row 60 has 10 poles; each is scaled by 2 pi f / R for its angle and by the exponential in
    // the comments below for its radius.
    ASSERT_EQ (modes.count, 10);
    EXPECT_FLOAT_EQ (modes.angle[0], 0.019272334f); // 1.1255 * 2 pi f / R
    EXPECT_FLOAT_EQ (modes.radius[0], 0.93388356f); // exp (-7.9895 pi f / R)
    EXPECT_FLOAT_EQ (modes.angle[9], 0.53015614f); // 30.961 * 2 pi f / R
    EXPECT_FLOAT_EQ (modes.radius[9], 0.88217165f); // exp (-14.643 pi f / R)
    // Entries from count up to the 16 the arrays hold are zero-filled.
    for (int i = 10; i < 16; ++i)
    {
        EXPECT_EQ (modes.angle[static_cast<std::size_t> (i)], 0.0f);
        EXPECT_EQ (modes.radius[static_cast<std::size_t> (i)], 0.0f);
    }
}

TEST (DispersionModes, AnglesAboveThreePointOneRadiansArePlacedThere)
{
    // Row 86 at 5000 Hz and 48 kHz: 8.4074 gives 5.50 rad, 2.5819 gives 1.690 rad.
    const auto modes = velmora::buildDispersionModes (86, 5000.0, 48000.0);
    // Row 86 yields two sections; the first, at 5.50 rad, is clamped to 3.1, and the second is
    // kept as computed.
    ASSERT_EQ (modes.count, 2);
    EXPECT_EQ (modes.angle[0], 3.1f);
    EXPECT_FLOAT_EQ (modes.angle[1], static_cast<float> (2.5819 * 2.0 * kPi * 5000.0 / 48000.0));
}

TEST (DispersionModes, NotesOutsideTheCompassGetNoSections)
{
    // Notes 43 and 86 have rows, as the tests above show; 42 and 87 lie just outside, and -1, 0
    // and 127 lie further out.
    for (const int note : { -1, 0, 42, 87, 127 })
        EXPECT_EQ (velmora::buildDispersionModes (note, 440.0, 96000.0).count, 0) << note;
}

namespace
{
// The loss-pole bisection as designString runs it, one design at a time; `steps` collects its
// midpoints.
double bisectOne (double rho, double c1, double c2, std::vector<double>* steps = nullptr)
{
    // The pole is searched in [-0.999, 0]; 50 halvings shrink the bracket to 0.999 / 2^50.
    double lo = -0.999;
    double hi = 0.0;
    for (int step = 0; step < 50; ++step)
    {
        const double m = (lo + hi) / 2.0;
        if (steps != nullptr)
            steps->push_back (m);
        // q is |1 + m e^-jw1| / |1 + m e^-jw2|, the gain at the second fit frequency over the gain
        // at the first for a pole at m; it falls from 1 at m = 0 as m grows more negative.
        const double q = std::sqrt (m * m + 2.0 * m * c1 + 1.0) / std::sqrt (m * m + 2.0 * m * c2 + 1.0);
        // q <= rho means the pole at m bends the loss at least as far as asked, so the bracket
        // moves up toward zero; a NaN rho fails this test at every step and drives hi down
        // instead.
        if (q <= rho)
            lo = m;
        else
            hi = m;
    }
    // The midpoint of the final bracket, not either end, is the result the kernel must reproduce.
    return (lo + hi) / 2.0;
}
} // namespace

// The vector bisection against the scalar one at every level, bit for bit: random ratios, ratios
// that q meets exactly at one of the midpoints (where only the roots can decide), and the edges.
TEST (BisectKernel, MatchesTheScalarBisectionAtEveryLevel)
{
    for (const double rate : { 22050.0, 96000.0, 384000.0 })
    {
        // c1 and c2 are the cosines of the two fit frequencies, clamped to 0.2 and 0.45 of the
        // rate as in designString.
        const double c1 = std::cos (2.0 * kPi * std::min (0.2 * rate, 1000.0) / rate);
        const double c2 = std::cos (2.0 * kPi * std::min (0.45 * rate, 4000.0) / rate);

        // Edge values: zero, one, above one, negative, tiny, NaN and infinity, which the kernel
        // must handle exactly as the scalar loop does.
        std::vector<double> rho { 0.0, 1.0, 0.5, 1e-200, 1.5, -0.25, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity() };
        std::uint32_t seed = 7;
        for (int i = 0; i < 600; ++i)
        {
            // Linear congruential step with a fixed seed, so every run draws the same ratios; seed
            // >> 8 keeps 24 bits, and dividing by 2^24 puts r in [0.2, 1.0).
            seed = seed * 1664525u + 1013904223u;
            const double r = 0.2 + 0.8 * static_cast<double> (seed >> 8) / 16777216.0;
            rho.push_back (r);
            std::vector<double> steps;
            bisectOne (r, c1, c2, &steps);
            // Taking q at one of a real bisection's midpoints gives a rho that q meets exactly at
            // that step, so the <= tie must be broken the same way in both.
            const double m = steps[static_cast<std::size_t> (i % 50)];
            rho.push_back (std::sqrt (m * m + 2.0 * m * c1 + 1.0) / std::sqrt (m * m + 2.0 * m * c2 + 1.0));
        }
        // The kernel takes whole groups of 16 lanes: 8 edges + 1200 drawn values = 1208, rounded
        // up to 1216, with padding lanes set to 0.5.
        const std::size_t lanes = (rho.size() + 15) / 16 * 16;
        rho.resize (lanes, 0.5);

        for (const velmora::SimdLevel level : velmora::test::levelsOfThisProcessor())
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + velmora::simdLevelName (level));
            std::vector<double> pole (lanes);
            velmora::simd::bisectKernel (level) (rho.data(), c1, c2, pole.data(), static_cast<int> (lanes));
            for (std::size_t i = 0; i < lanes; ++i)
            {
                const double expected = bisectOne (rho[i], c1, c2);
                // memcmp compares bits, so any difference in rounding, the sign of zero or a NaN
                // payload fails.
                ASSERT_EQ (std::memcmp (&expected, &pole[i], sizeof (double)), 0) << "rho " << rho[i] << " (" << i << ")";
            }
        }
    }
}
