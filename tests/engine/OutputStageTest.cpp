/*
 * Checks the output stage, which runs a bass shelf, a treble shelf and a feedback-delay reverb
 * whose shape follows a room setting. Shelf designs are judged by evaluating each biquad's
 * transfer function at one frequency. The stage tests cover the defaults before prepare, exact
 * pass-through at 0 dB, update redesigning only when a setting really changes, prepare discarding
 * the cached settings and building a new reverb, redesign keeping filter history, a reverb amount
 * of zero freezing the reverb, and reset clearing signal state while keeping the design. The calls
 * run in the order prepare, then update, then processSample.
 */
#include "OutputStage.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace velmora;
namespace test = velmora::test;

namespace
{
// Evaluates H at z = e^{jω}, where z1 is z^-1 = e^{-jω}, with a0 taken as 1, and hands the complex
// response to test::gainDb. At 0 Hz z1 is 1, so the response is (b0+b1+b2)/(1+a1+a2); at half the
// sample rate z1 is -1.
double biquadGainDb (const StereoBiquad& f, double frequency, double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = static_cast<double> (f.b0) + static_cast<double> (f.b1) * z1 + static_cast<double> (f.b2) * z2;
    const std::complex<double> den = 1.0 + static_cast<double> (f.a1) * z1 + static_cast<double> (f.a2) * z2;
    return test::gainDb (num / den);
}

// With b0 = 1, b1 = a1 and b2 = a2 the numerator equals the denominator, so H is exactly 1 at
// every frequency. The comparison is exact, so a 0 dB design must produce identical coefficients.
void expectPassThrough (const StereoBiquad& f)
{
    EXPECT_EQ (f.b0, 1.0f);
    EXPECT_EQ (f.b1, f.a1);
    EXPECT_EQ (f.b2, f.a2);
}
} // namespace

// high picks the treble shelf over the bass shelf; frequency is where the gain is measured. The
// 0.01 dB tolerance is the default, and only the 192 kHz case overrides it.
struct ShelfCase
{
    bool high;
    double sampleRate, gainDb, frequency, expectedDb;
    double toleranceDb = 0.01;
};

class Shelf : public ::testing::TestWithParam<ShelfCase>
{
};

TEST_P (Shelf, GainAtFrequency)
{
    const ShelfCase c = GetParam();
    StereoBiquad f;
    if (c.high)
        f.designHighShelf (c.sampleRate, OutputStage::kHighShelfHz, c.gainDb);
    else
        f.designLowShelf (c.sampleRate, OutputStage::kLowShelfHz, c.gainDb);
    // At the stage's corner frequency the expected gain is half the shelf gain in dB: 12 gives 6
    // and -6 gives -3.
    EXPECT_NEAR (biquadGainDb (f, c.frequency, c.sampleRate), c.expectedDb, c.toleranceDb);
}

// Bass shelves give full gain at 0 Hz, half at 150 Hz and none at 10 kHz. Treble shelves give full
// gain at half the sample rate (24000 or 22050 Hz), half at 4 kHz and none at 50 Hz.
INSTANTIATE_TEST_SUITE_P (
    Cases, Shelf,
    ::testing::Values (ShelfCase { false, 48000.0, 12.0, 0.0, 12.0 }, ShelfCase { false, 48000.0, 12.0, 150.0, 6.0 },
                       ShelfCase { false, 48000.0, 12.0, 10000.0, 0.0 }, ShelfCase { false, 48000.0, -12.0, 0.0, -12.0 },
                       ShelfCase { false, 44100.0, -6.0, 150.0, -3.0 }, ShelfCase { false, 192000.0, 12.0, 0.0, 12.0, 0.03 },
                       ShelfCase { true, 48000.0, 12.0, 24000.0, 12.0 }, ShelfCase { true, 48000.0, 12.0, 4000.0, 6.0 },
                       ShelfCase { true, 48000.0, 12.0, 50.0, 0.0 }, ShelfCase { true, 96000.0, -12.0, 4000.0, -6.0 },
                       ShelfCase { true, 44100.0, -6.0, 22050.0, -6.0 }));

// Before prepare there is no reverb unit, and the last-design fields hold -1 and -100, which match
// none of the settings these tests pass. The first update therefore designs everything.
TEST (OutputStage, NewStagePassesTheSignalUnchanged)
{
    OutputStage stage;
    expectPassThrough (stage.lowShelf);
    // A constructed shelf has b1 = 0, while a designed 0 dB shelf does not (see the later check),
    // so this tells the two apart.
    EXPECT_EQ (stage.lowShelf.b1, 0.0f);
    EXPECT_EQ (stage.reverbUnit, nullptr);
    EXPECT_EQ (stage.sampleRate, 48000.0);
    EXPECT_EQ (stage.lastRoom, -1.0f);
    EXPECT_EQ (stage.lastLowDb, -100.0f);
    EXPECT_EQ (stage.lastHighDb, -100.0f);

    for (const float x : test::randomSignal (500, 4))
    {
        float l = x, r = -x;
        // Even at full reverb amount the output equals the input exactly, because without a reverb
        // unit nothing is added.
        stage.processSample (l, r, 1.0f);
        ASSERT_EQ (l, x);
        ASSERT_EQ (r, -x);
    }
}

TEST (OutputStage, ShelvesAtZeroDbPass)
{
    OutputStage stage;
    stage.prepare (44100.0);
    stage.update (0.0f, 0.0f, 0.5f);
    expectPassThrough (stage.lowShelf);
    expectPassThrough (stage.highShelf);
    EXPECT_NE (stage.lowShelf.b1, 0.0f);   // designed, not left as constructed

    // Poles and zeros cancel: the signal passes up to single-precision rounding, which the
    // bass shelf's poles near DC recirculate; the difference stays about 90 dB down.
    double errorPower = 0.0, signalPower = 0.0;
    for (const float x : test::randomSignal (48000, 5))
    {
        float l = x, r = x * 0.5f;
        stage.processSample (l, r, 0.0f);
        // Each sample may differ by at most 1e-4; the power check below bounds the overall error.
        ASSERT_NEAR (l, x, 1e-4f);
        ASSERT_NEAR (r, x * 0.5f, 1e-4f);
        // Only the left channel's error is summed.
        errorPower += static_cast<double> (l - x) * (l - x);
        signalPower += static_cast<double> (x) * x;
    }
    EXPECT_LT (10.0 * std::log10 (errorPower / signalPower), -85.0);
}

TEST (OutputStage, FirstUpdateDesignsEverythingAndSmallChangesNothing)
{
    OutputStage stage;
    stage.prepare (48000.0);
    ASSERT_NE (stage.reverbUnit, nullptr);
    stage.update (6.0f, -3.0f, 0.0f);
    EXPECT_EQ (stage.lastLowDb, 6.0f);
    EXPECT_EQ (stage.lastHighDb, -3.0f);
    EXPECT_EQ (stage.lastRoom, 0.0f);
    EXPECT_NEAR (biquadGainDb (stage.lowShelf, 0.0, 48000.0), 6.0, 0.01);
    EXPECT_NEAR (biquadGainDb (stage.highShelf, 24000.0, 48000.0), -3.0, 0.01);
    // Room 0: size 0.5, decay 0.8 s, damping 0.45 (cut-off 10575 Hz).
    EXPECT_FLOAT_EQ (stage.reverbUnit->delaySamples[0], 31.3f * 0.5f * 48.0f);
    EXPECT_FLOAT_EQ (stage.reverbUnit->dampingCoefficient, 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * 10575.0f / 48000.0f));
    // The feedback gain raised to the number of loop passes in the decay time must be 0.001 (-60
    // dB). Here 751.2 samples per pass over 0.8 s at 48 kHz is about 51.1 passes.
    EXPECT_NEAR (std::pow (stage.reverbUnit->feedbackGain[0], 0.8f * 48000.0f / stage.reverbUnit->delaySamples[0]), 0.001f, 1e-5f);

    const StereoBiquad low = stage.lowShelf, high = stage.highShelf;
    const float delay = stage.reverbUnit->delaySamples[3];
    // Changes of 1e-6 and 9e-7 must leave the coefficients, the reverb delays and even the stored
    // lastLowDb bit for bit as they were.
    stage.update (6.0f + 1e-6f, -3.0f - 9e-7f, 1e-6f);
    EXPECT_EQ (stage.lowShelf.b0, low.b0);
    EXPECT_EQ (stage.highShelf.b0, high.b0);
    EXPECT_EQ (stage.reverbUnit->delaySamples[3], delay);
    EXPECT_EQ (stage.lastLowDb, 6.0f);

    // Room 1: size 1.8, decay 3.5 s.
    stage.update (6.0f, -3.0f, 1.0f);
    // 31.3 × 1.8 × 48 = 2704.32 samples.
    EXPECT_FLOAT_EQ (stage.reverbUnit->delaySamples[0], 31.3f * 1.8f * 48.0f);
    EXPECT_NEAR (std::pow (stage.reverbUnit->feedbackGain[0], 3.5f * 48000.0f / stage.reverbUnit->delaySamples[0]), 0.001f, 1e-5f);
}

TEST (OutputStage, PrepareForgetsTheLastDesign)
{
    OutputStage stage;
    stage.prepare (48000.0);
    stage.update (3.0f, 3.0f, 0.7f);
    FdnReverb* first = stage.reverbUnit.get();
    stage.prepare (96000.0);
    // prepare builds a new reverb object, so any pointer taken before it no longer refers to the
    // stage's reverb.
    EXPECT_NE (stage.reverbUnit.get(), first);
    EXPECT_EQ (stage.sampleRate, 96000.0);
    EXPECT_EQ (stage.reverbUnit->sampleRate, 96000.0f);
    EXPECT_EQ (stage.lastRoom, -1.0f);
    EXPECT_EQ (stage.lastLowDb, -100.0f);
    EXPECT_EQ (stage.lastHighDb, -100.0f);
    // The same settings are designed again, now for the new rate.
    stage.update (3.0f, 3.0f, 0.7f);
    // A 3 dB shelf gives half its gain, 1.5 dB, at 150 Hz, now at 96 kHz.
    EXPECT_NEAR (biquadGainDb (stage.lowShelf, 150.0, 96000.0), 1.5, 0.01);
}

TEST (OutputStage, RedesignKeepsTheFilterState)
{
    OutputStage stage;
    stage.prepare (48000.0);
    stage.update (6.0f, 6.0f, 0.5f);
    float l = 0.5f, r = -0.5f;
    stage.processSample (l, r, 0.0f);
    const BiquadState before = stage.lowShelf.left;
    // The bass shelf goes from +6 to -6 dB. Its coefficients change, but the x1 and y1 history of
    // the left channel must survive.
    stage.update (-6.0f, 6.0f, 0.5f);
    EXPECT_EQ (stage.lowShelf.left.x1, before.x1);
    EXPECT_EQ (stage.lowShelf.left.y1, before.y1);
    EXPECT_NEAR (biquadGainDb (stage.lowShelf, 0.0, 48000.0), -6.0, 0.01);
}

TEST (OutputStage, ReverbAmountZeroFreezesTheReverb)
{
    OutputStage stage;
    stage.prepare (48000.0);
    stage.update (0.0f, 0.0f, 0.4f);
    const std::vector<float> noise = test::randomSignal (4000, 6);
    for (const float x : noise)
    {
        float l = x, r = x;
        stage.processSample (l, r, 0.5f);
    }
    // A value copy taken after 4000 samples at amount 0.5 is the reference for the frozen state.
    const FdnReverb frozen = *stage.reverbUnit;

    for (const float x : noise)
    {
        float l = x, r = -x;
        // Different input (right inverted) at amount 0 must still leave every delay line, write
        // index, lowpass state and diffuser untouched.
        stage.processSample (l, r, 0.0f);
    }
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (stage.reverbUnit->lines[i].buffer, frozen.lines[i].buffer);
        EXPECT_EQ (stage.reverbUnit->lines[i].writeIndex, frozen.lines[i].writeIndex);
        EXPECT_EQ (stage.reverbUnit->lowpassState[i], frozen.lowpassState[i]);
    }
    for (std::size_t d = 0; d < 4; ++d)
        EXPECT_EQ (stage.reverbUnit->diffusers[d].buffer, frozen.diffusers[d].buffer);

    // Raising the amount resumes from the held contents: the tail is still there.
    float l = 0.0f, r = 0.0f;
    double tail = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        l = r = 0.0f;
        stage.processSample (l, r, 1.0f);
        tail += std::abs (l) + std::abs (r);
    }
    // 2000 samples of silence at full amount must still give a summed magnitude above 1, which
    // only the held tail can supply.
    EXPECT_GT (tail, 1.0);
}

TEST (OutputStage, ResetSilencesStateAndKeepsTheDesign)
{
    OutputStage stage;
    stage.prepare (48000.0);
    stage.update (5.0f, -5.0f, 0.3f);
    for (const float x : test::randomSignal (3000, 7))
    {
        float l = x, r = x;
        stage.processSample (l, r, 0.8f);
    }
    const StereoBiquad low = stage.lowShelf;
    const std::size_t writeIndex = stage.reverbUnit->lines[2].writeIndex;
    // reset zeros the biquad history, but the coefficients, the last-design fields and the reverb
    // write index stay.
    stage.reset();

    EXPECT_EQ (stage.lowShelf.b0, low.b0);
    EXPECT_EQ (stage.lowShelf.a2, low.a2);
    EXPECT_EQ (stage.lowShelf.left.x1, 0.0f);
    EXPECT_EQ (stage.highShelf.right.y2, 0.0f);
    EXPECT_EQ (stage.lastLowDb, 5.0f);
    EXPECT_EQ (stage.lastRoom, 0.3f);
    EXPECT_EQ (stage.reverbUnit->lines[2].writeIndex, writeIndex);

    // Silence in, silence out: nothing of the earlier signal is left.
    for (int n = 0; n < 8000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        stage.processSample (l, r, 1.0f);
        // Exact zeros for 8000 samples show that the reverb's contents are cleared too, not just
        // the shelves.
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}
