#include "HalfBandDecimator.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using velmora::HalfBandDecimator;
using velmora::kHalfBandTaps;
namespace test = velmora::test;

namespace
{
// Gain of the taps in dB at a frequency given as a fraction of the rate the filter runs at.
double tapGainDb (const float* taps, double cyclesPerSample)
{
    return test::gainDb (test::dtft (taps, kHalfBandTaps, cyclesPerSample));
}

// Worst gain in dB over a frequency range (fractions of the internal rate): largest |gain|
// when asked for the ripple, largest gain otherwise.
double worstDb (const float* taps, double from, double to, bool ripple)
{
    double worst = -1e9;
    for (int i = 0; i <= 4000; ++i)
    {
        const double g = tapGainDb (taps, from + (to - from) * i / 4000.0);
        worst = std::max (worst, ripple ? std::abs (g) : g);
    }
    return worst;
}
} // namespace

TEST (HalfBand, TapsAreASymmetricHalfBandWithUnitDcGain)
{
    float taps[kHalfBandTaps];
    velmora::designHalfBand (taps);

    EXPECT_NEAR (taps[31], 0.5f, 1e-7f);
    EXPECT_EQ (*std::max_element (taps, taps + kHalfBandTaps), taps[31]);
    double sum = 0.0;
    for (int i = 0; i < kHalfBandTaps; ++i)
    {
        EXPECT_EQ (taps[i], taps[kHalfBandTaps - 1 - i]) << i;
        if (i != 31 && (i - 31) % 2 == 0)
        {
            EXPECT_LT (std::abs (taps[i]), 1e-15f) << "even offset " << i - 31;
        }
        sum += taps[i];
    }
    EXPECT_NEAR (sum, 1.0, 1e-7);
    // Kaiser-windowed sinc: the first side taps are 1/pi, the outermost are tiny and negative.
    EXPECT_NEAR (taps[30], 1.0 / std::numbers::pi, 2e-3);
    EXPECT_LT (taps[0], 0.0f);
    EXPECT_GT (taps[0], -1e-4f);
}

TEST (HalfBand, FrequencyResponse)
{
    HalfBandDecimator decimator;
    const float* taps = decimator.taps;

    // -6.02 dB at a quarter of the internal rate, which is half the host rate.
    EXPECT_NEAR (tapGainDb (taps, 0.25), -6.0206, 1e-3);
    // Passband up to 0.2 of the internal rate (19.2 kHz at 96 kHz): ripple below 0.001 dB.
    EXPECT_LT (worstDb (taps, 0.0, 0.2, true), 1e-3);
    // Stopband from 0.3 of the internal rate: at least 81 dB down.
    EXPECT_LT (worstDb (taps, 0.3, 0.5, false), -81.0);
    // Transition: still flat at 0.21, 70 dB down by 0.29.
    EXPECT_GT (tapGainDb (taps, 0.21), -0.01);
    EXPECT_LT (tapGainDb (taps, 0.29), -70.0);
}

TEST (HalfBand, ImpulseWalksThroughTheTapsTwoAtATime)
{
    // An impulse as the first sample of a pair meets the odd-numbered taps, as the second the
    // even-numbered ones, newest first.
    for (const bool asSecond : { false, true })
    {
        HalfBandDecimator decimator;
        for (int m = 0; m < 40; ++m)
        {
            const float first = (m == 0 && ! asSecond) ? 1.0f : 0.0f;
            const float second = (m == 0 && asSecond) ? 1.0f : 0.0f;
            const float y = decimator.process (first, second);
            const int tap = (asSecond ? 62 : 61) - 2 * m;
            EXPECT_EQ (y, tap >= 0 ? decimator.taps[tap] : 0.0f) << "pair " << m << (asSecond ? " second" : " first");
        }
    }
}

TEST (HalfBand, PassesAConstantOnceTheHistoryIsFull)
{
    HalfBandDecimator decimator;
    float y = 0.0f;
    for (int m = 0; m < 31; ++m)
        y = decimator.process (0.75f, 0.75f);
    // 62 of the 63 samples: only the outermost tap is missing.
    EXPECT_NEAR (y, 0.75f * (1.0f - decimator.taps[0]), 1e-6f);
    EXPECT_GT (std::abs (y - 0.75f), 1e-5f);
    y = decimator.process (0.75f, 0.75f);
    EXPECT_NEAR (y, 0.75f, 1e-6f);
    for (int m = 0; m < 100; ++m)
        ASSERT_NEAR (decimator.process (0.75f, 0.75f), 0.75f, 1e-6f);
}

TEST (HalfBand, RejectsAnAliasingTone)
{
    // 36 kHz at an internal rate of 96 kHz would fold to 12 kHz at the host rate.
    HalfBandDecimator decimator;
    double power = 0.0;
    for (int m = 0; m < 4000; ++m)
    {
        const auto tone = [] (int n) { return static_cast<float> (std::sin (2.0 * std::numbers::pi * 0.375 * n)); };
        const float y = decimator.process (tone (2 * m), tone (2 * m + 1));
        if (m >= 100)
            power += static_cast<double> (y) * y;
    }
    EXPECT_LT (10.0 * std::log10 (power / 3900.0 / 0.5), -80.0);
}

TEST (HalfBand, ResetClearsTheHistoryAndKeepsTheTaps)
{
    HalfBandDecimator fresh;
    HalfBandDecimator used;
    const std::vector<float> noise = test::randomSignal (301, 5);
    for (std::size_t i = 0; i + 1 < noise.size(); i += 2)
        used.process (noise[i], noise[i + 1]);
    used.reset();
    EXPECT_EQ (used.position, 0);
    EXPECT_TRUE (std::equal (used.taps, used.taps + kHalfBandTaps, fresh.taps));
    for (std::size_t i = 0; i + 1 < noise.size(); i += 2)
        ASSERT_EQ (used.process (noise[i], noise[i + 1]), fresh.process (noise[i], noise[i + 1]));
}
