#include "BodyConvolver.h"
#include "BodyResponse.h"
#include "RadixTwoFft.h"
#include "SignalTestUtils.h"
#include "SoundSurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace velmora;

namespace
{
const BodyResponses& bodyAt48k()
{
    static const BodyResponses body = buildBodyResponses (48000.0);
    return body;
}

std::vector<const std::vector<float>*> pathsOf (const BodyResponses& body)
{
    return { &body.LL, &body.LR, &body.RL, &body.RR };
}

std::vector<float> impulse (std::size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST (BodyResponse, SameRateGivesTheSameResponses)
{
    const BodyResponses again = buildBodyResponses (48000.0);
    const BodyResponses& first = bodyAt48k();
    EXPECT_EQ (again.LL, first.LL);
    EXPECT_EQ (again.LR, first.LR);
    EXPECT_EQ (again.RL, first.RL);
    EXPECT_EQ (again.RR, first.RR);
}

TEST (BodyResponse, FourDistinctFiniteResponses)
{
    const BodyResponses& body = bodyAt48k();
    for (const std::vector<float>* path : pathsOf (body))
    {
        double energy = 0.0;
        for (const float x : *path)
        {
            ASSERT_TRUE (std::isfinite (x));
            energy += static_cast<double> (x) * x;
        }
        EXPECT_GT (energy, 0.1);
    }
    EXPECT_NE (body.LL, body.RR);
    EXPECT_NE (body.LR, body.RL);
}

struct LengthCase
{
    double rate;
    std::size_t length;
};

class BodyResponseLength : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P (BodyResponseLength, IsFourTenthsOfASecondAndAtLeast4096)
{
    const auto [rate, length] = GetParam();
    const BodyResponses body = buildBodyResponses (rate);
    for (const std::vector<float>* path : pathsOf (body))
    {
        EXPECT_EQ (path->size(), length) << rate;
        EXPECT_TRUE (std::all_of (path->begin(), path->end(), [] (float x) { return std::isfinite (x); })) << rate;
        EXPECT_NE (path->front(), 0.0f) << rate;   // the direct share is always there
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, BodyResponseLength,
                          ::testing::Values (LengthCase { 48000.0, 19200 }, LengthCase { 44100.0, 17640 },
                                             LengthCase { 96000.0, 38400 }, LengthCase { 10240.0, 4096 },
                                             LengthCase { 10000.0, 4096 }, LengthCase { 8000.0, 4096 },
                                             LengthCase { 2.0, 4096 }));

TEST (BodyResponse, RateThatIsNotAPositiveNumberGivesNoResponse)
{
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        const BodyResponses body = buildBodyResponses (rate);
        EXPECT_TRUE (body.LL.empty() && body.LR.empty() && body.RL.empty() && body.RR.empty()) << rate;
    }
}

TEST (BodyResponse, ConvolverTakes75PartitionsAt48k)
{
    BodyConvolver left;
    left.prepare (bodyAt48k().LL, bodyAt48k().LR);
    EXPECT_EQ (left.partitionCount, 75);
}

// The shaping filter's gain at each band centre is the body curve, and the curve is held below
// the first and above the last centre.
TEST (ShapeBodyResponse, GainFollowsTheBodyCurveAt48k)
{
    constexpr double rate = 48000.0;
    std::vector<float> h = impulse (19200);
    shapeBodyResponse (h, rate, nullptr, true);
    ASSERT_EQ (h.size(), 19200u);

    for (std::size_t b = 0; b < kBodyBandCount; ++b)
        EXPECT_NEAR (test::gainDb (test::dtft (h, kBodyBandCentres[b] / rate)), kBodyCurveDb[b], 0.1) << kBodyBandCentres[b];

    EXPECT_NEAR (test::gainDb (test::dtft (h, 40.0 / rate)), kBodyCurveDb.front(), 0.1);
    EXPECT_NEAR (test::gainDb (test::dtft (h, 16000.0 / rate)), kBodyCurveDb.back(), 0.1);
    // Linear in log frequency between centres: halfway (in log) between 1270 and 1600 Hz.
    EXPECT_NEAR (test::gainDb (test::dtft (h, std::sqrt (1270.0 * 1600.0) / rate)), 0.5 * (kBodyCurveDb[11] + kBodyCurveDb[12]), 0.1);
}

TEST (ShapeBodyResponse, AddsBandValuesToTheCurve)
{
    constexpr double rate = 48000.0;
    float bands[kBodyBandCount];
    for (std::size_t b = 0; b < kBodyBandCount; ++b)
        bands[b] = (b % 3 == 0) ? 4.0f : -2.5f;

    std::vector<float> bandsOnly = impulse (19200);
    shapeBodyResponse (bandsOnly, rate, bands, false);
    std::vector<float> both = impulse (19200);
    shapeBodyResponse (both, rate, bands, true);

    for (std::size_t b = 0; b < kBodyBandCount; ++b)
    {
        const double f = kBodyBandCentres[b] / rate;
        EXPECT_NEAR (test::gainDb (test::dtft (bandsOnly, f)), bands[b], 0.1) << b;
        EXPECT_NEAR (test::gainDb (test::dtft (both, f)), bands[b] + kBodyCurveDb[b], 0.1) << b;
    }
}

// Minimum phase: the energy sits at the start of the filtered response, not around its end
// (where a zero-phase or wrongly folded filter would wrap it).
TEST (ShapeBodyResponse, IsMinimumPhase)
{
    std::vector<float> h = impulse (19200);
    shapeBodyResponse (h, 48000.0, nullptr, true);
    double early = 0.0, total = 0.0, lastHalf = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
    {
        const double e = static_cast<double> (h[n]) * h[n];
        total += e;
        if (n < 960)
            early += e;
        if (n >= h.size() / 2)
            lastHalf += e;
    }
    EXPECT_GT (early / total, 0.99);
    EXPECT_LT (lastHalf / total, 1e-6);
    EXPECT_GT (h[0], 0.0f);
}

TEST (ShapeBodyResponse, NoCurveAndNoBandsLeavesTheSignal)
{
    const std::vector<float> original = test::randomSignal (1000, 3);
    std::vector<float> ir = original;
    shapeBodyResponse (ir, 44100.0, nullptr, false);
    ASSERT_EQ (ir.size(), original.size());
    for (std::size_t n = 0; n < ir.size(); ++n)
        ASSERT_NEAR (ir[n], original[n], 1e-5f) << n;
}

TEST (BodyBands, ImpulseMeasuresZeroDbInEveryBand)
{
    const auto levels = measureBodyBands (impulse (19200), 48000.0);
    for (const double level : levels)
        EXPECT_NEAR (level, 0.0, 1e-9);
}

TEST (BodyBands, BandWithNoBinsBelowNyquistIsSilent)
{
    // At 22050 Hz the 12800 Hz band starts above half the transform size.
    const auto levels = measureBodyBands (impulse (8820), 22050.0);
    EXPECT_EQ (levels[21], 10.0 * std::log10 (1e-20));
    EXPECT_NEAR (levels[20], 0.0, 1e-9);
}

// The flattening takes the median of the measurable bands (the upper middle one) and corrects
// every band to it.
struct FlatteningCase
{
    double rate;
    std::size_t usableBands;
};

class BodyFlattening : public ::testing::TestWithParam<FlatteningCase>
{
};

TEST_P (BodyFlattening, CorrectsToTheMedianOfTheBandsBelowNyquist)
{
    const auto [rate, usable] = GetParam();
    // Levels 0 ... 21 dB in a scrambled order, the unmeasurable bands at -200 dB.
    std::array<double, kBodyBandCount> levels {};
    for (std::size_t b = 0; b < kBodyBandCount; ++b)
        levels[b] = b < usable ? static_cast<double> ((b * 5) % usable) : -200.0;
    const double median = static_cast<double> (usable / 2);

    const auto bandDb = bodyFlatteningCurve (levels, rate);
    for (std::size_t b = 0; b < usable; ++b)
        EXPECT_FLOAT_EQ (bandDb[b], static_cast<float> (median - levels[b])) << b;
    for (std::size_t b = usable; b < kBodyBandCount; ++b)
        EXPECT_EQ (bandDb[b], bandDb[usable - 1]) << b;
}

INSTANTIATE_TEST_SUITE_P (Rates, BodyFlattening,
                          ::testing::Values (FlatteningCase { 48000.0, 22 }, FlatteningCase { 25600.0, 21 },
                                             FlatteningCase { 22050.0, 21 }, FlatteningCase { 16000.0, 19 },
                                             FlatteningCase { 8000.0, 16 }));

// Measuring, correcting and shaping once leaves a coloured noise with every band near the median.
TEST (BodyFlattening, FlattensAColouredResponse)
{
    constexpr double rate = 48000.0;
    std::vector<float> ir = test::randomSignal (19200, 11, 0.01f);
    shapeBodyResponse (ir, rate, nullptr, true);

    const auto before = measureBodyBands (ir, rate);
    const auto bandDb = bodyFlatteningCurve (before, rate);
    shapeBodyResponse (ir, rate, bandDb.data(), false);
    const auto after = measureBodyBands (ir, rate);

    const auto [lowBefore, highBefore] = std::minmax_element (before.begin(), before.end());
    EXPECT_GT (*highBefore - *lowBefore, 20.0);
    std::array<double, kBodyBandCount> sorted = before;
    std::sort (sorted.begin(), sorted.end());
    for (std::size_t b = 0; b < kBodyBandCount; ++b)
        EXPECT_NEAR (after[b], sorted[11], 1.5) << kBodyBandCentres[b];
}

// The power spectrum of a response (a transform in double precision of at least twice its length)
// and its mean between two frequencies, dB.
class PowerSpectrum
{
public:
    PowerSpectrum (const std::vector<float>& ir, double rate) : rate (rate)
    {
        while (size < 2 * ir.size())
            size *= 2;
        spectrum.assign (size, {});
        std::copy (ir.begin(), ir.end(), spectrum.begin());
        tools::transform (spectrum);
    }

    double meanDb (double from, double to) const
    {
        const auto lo = static_cast<std::size_t> (std::ceil (from * static_cast<double> (size) / rate));
        const auto hi = static_cast<std::size_t> (std::floor (to * static_cast<double> (size) / rate));
        double power = 0.0;
        for (std::size_t bin = lo; bin <= hi; ++bin)
            power += std::norm (spectrum[bin]);
        return 10.0 * std::log10 (power / static_cast<double> (hi - lo + 1));
    }

private:
    double rate;
    std::size_t size = 1;
    std::vector<std::complex<double>> spectrum;
};

// Third-octave levels of a response, 100 Hz to 10 kHz, dB: the power of its spectrum averaged over
// each band.
std::vector<double> thirdOctaveLevels (const std::vector<float>& ir, double rate)
{
    const PowerSpectrum spectrum (ir, rate);
    std::vector<double> levels;
    for (int k = 0; k <= 20; ++k)
    {
        const double centre = 100.0 * std::exp2 (k / 3.0);
        levels.push_back (spectrum.meanDb (centre * std::exp2 (-1.0 / 6.0), centre * std::exp2 (1.0 / 6.0)));
    }
    return levels;
}

// Below 48 kHz the body is the 48 kHz one up to what the rate can hold: against the 48 kHz body at
// the same frequencies, its level from 0.9 to 0.95 of the host's Nyquist frequency is the one it has
// lower down (0.6 to 0.85 of it), and from 0.97 of it on it has fallen well below, so that nothing
// of the 48 kHz body above the Nyquist frequency folds back into what the host hears. A lowpass
// that closed too early would take the top away; one that closed too late would lift the very top.
class BodyNearNyquist : public ::testing::TestWithParam<double>
{
};

TEST_P (BodyNearNyquist, StaysCloseToTheBodyAt48k)
{
    const double rate = GetParam();
    const BodyResponses body = buildBodyResponses (rate);
    const BodyResponses& reference = bodyAt48k();

    const double nyquist = 0.5 * rate;
    const auto paths = pathsOf (body);
    const auto referencePaths = pathsOf (reference);
    for (std::size_t p = 0; p < paths.size(); ++p)
    {
        const PowerSpectrum spectrum (*paths[p], rate);
        const PowerSpectrum at48k (*referencePaths[p], 48000.0);
        auto relativeLevel = [&] (double from, double to)
        {
            return spectrum.meanDb (from * nyquist, to * nyquist) - at48k.meanDb (from * nyquist, to * nyquist);
        };
        const double below = relativeLevel (0.6, 0.85);
        const double top = relativeLevel (0.9, 0.95);
        const double edge = relativeLevel (0.97, 0.999);
        EXPECT_NEAR (below, 0.0, 0.5) << rate << " Hz, path " << p;
        EXPECT_NEAR (top, below, 0.5) << rate << " Hz, path " << p;
        EXPECT_LT (edge, below - 10.0) << rate << " Hz, path " << p;
    }
}

INSTANTIATE_TEST_SUITE_P (LowRates, BodyNearNyquist, ::testing::Values (22050.0, 16000.0));

// The body sounds the same at every host rate: its magnitude, smoothed over third octaves from
// 100 Hz to 10 kHz (at the lower rates, up to the last band that lies below 0.45 of the rate), matches
// the one at 48 kHz. The responses are the 48 kHz ones carried over, which leaves differences of
// hundredths of a dB (a few tenths where a narrow band takes few bins). A bank synthesised at
// 22.05 kHz itself was 2 to 5 dB louder in every band.
TEST (BodyResponse, SameMagnitudeAtEveryRate)
{
    std::vector<std::vector<double>> reference;
    for (const std::vector<float>* path : pathsOf (bodyAt48k()))
        reference.push_back (thirdOctaveLevels (*path, 48000.0));

    for (const double rate : { 16000.0, 22050.0, 32000.0, 44100.0, 47999.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const BodyResponses body = buildBodyResponses (rate);
        const auto paths = pathsOf (body);
        for (std::size_t p = 0; p < paths.size(); ++p)
        {
            const auto levels = thirdOctaveLevels (*paths[p], rate);
            for (std::size_t k = 0; k < levels.size(); ++k)
            {
                const double centre = 100.0 * std::exp2 (k / 3.0);
                if (centre * std::exp2 (1.0 / 6.0) > 0.45 * rate)
                    break;
                EXPECT_NEAR (levels[k], reference[p][k], 0.35) << rate << " Hz, path " << p << ", " << centre << " Hz";
            }
        }
    }
}

// Above 48 kHz the body passes nothing beyond what 48 kHz can hold: the body curve's top value is
// not held up to the host's Nyquist frequency, which would lift what the strings make above hearing.
TEST (BodyResponse, HighRatesAddNothingAboveTheAudibleBand)
{
    for (const double rate : { 96000.0, 192000.0 })
    {
        const BodyResponses body = buildBodyResponses (rate);
        for (const std::vector<float>* path : pathsOf (body))
        {
            const auto levels = thirdOctaveLevels (*path, rate);
            const double loudest = *std::max_element (levels.begin(), levels.end());
            for (const double f : { 30000.0, 40000.0 })
                EXPECT_LT (test::gainDb (test::dtft (*path, f / rate)), loudest - 60.0) << rate << " Hz at " << f;
            EXPECT_GT (test::gainDb (test::dtft (*path, 16000.0 / rate)), loudest - 20.0) << rate;
        }
    }
}
