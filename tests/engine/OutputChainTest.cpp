#include "OutputChain.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora;

struct ClipCase
{
    float input, output;
};

class SoftClip : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P (SoftClip, Table)
{
    const auto [input, output] = GetParam();
    EXPECT_NEAR (softClip (input), output, 1e-6f) << input;
    EXPECT_NEAR (softClip (-input), -output, 1e-6f) << -input;
}

INSTANTIATE_TEST_SUITE_P (Values, SoftClip,
                          ::testing::Values (ClipCase { 0.0f, 0.0f }, ClipCase { 0.5f, 0.5f }, ClipCase { 0.8f, 0.8f },
                                             ClipCase { 1.0f, 0.9f }, ClipCase { 1.8f, 0.9666667f }, ClipCase { 10.0f, 0.995745f },
                                             ClipCase { 1000.0f, 0.99996f }));

TEST (SoftClip, PassesUpTo08ExactlyAndNeverExceedsOne)
{
    for (const float x : { 0.8f, -0.8f, 0.3f, -0.7999f, 1e-30f })
        EXPECT_EQ (softClip (x), x);

    float previous = 0.8f;
    for (float x = 0.8f; x < 1e30f; x *= 1.01f)
    {
        const float y = softClip (x);
        ASSERT_LE (y, 1.0f) << x;
        ASSERT_GE (y, previous - 1.2e-7f) << x;   // monotonic up to rounding
        ASSERT_EQ (softClip (-x), -y) << x;
        previous = y;
    }
}

TEST (Width, OneKeepsTheImageAndZeroGivesTheMid)
{
    const std::vector<float> left = test::randomSignal (1000, 1);
    const std::vector<float> right = test::randomSignal (1000, 2);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        float l = left[i], r = right[i];
        applyWidth (l, r, 1.0f);
        ASSERT_NEAR (l, left[i], 2.4e-7f);
        ASSERT_NEAR (r, right[i], 2.4e-7f);

        l = left[i], r = right[i];
        applyWidth (l, r, 0.0f);
        ASSERT_EQ (l, (left[i] + right[i]) * 0.5f);
        ASSERT_EQ (r, l);
    }
    float l = 0.75f, r = -0.25f;
    applyWidth (l, r, 1.0f);
    EXPECT_EQ (l, 0.75f);
    EXPECT_EQ (r, -0.25f);

    // Half width: the side is halved, the mid kept.
    l = 1.0f, r = 0.0f;
    applyWidth (l, r, 0.5f);
    EXPECT_EQ (l, 0.75f);
    EXPECT_EQ (r, 0.25f);
}

TEST (DcBlocker, RemovesAConstantAndPassesAudio)
{
    float x1 = 0.0f, y1 = 0.0f;
    EXPECT_EQ (blockDc (1.0f, x1, y1), 1.0f);
    EXPECT_EQ (x1, 1.0f);
    EXPECT_EQ (y1, 1.0f);
    EXPECT_EQ (blockDc (1.0f, x1, y1), 0.9995f);
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n)
        y = blockDc (1.0f, x1, y1);
    EXPECT_LT (std::abs (y), 1e-10f);

    // A 1 kHz tone at 48 kHz passes at unity within 0.01 dB (the exact gain is +0.0022 dB).
    x1 = 0.0f, y1 = 0.0f;
    double peak = 0.0;
    for (int n = 0; n < 96000; ++n)
    {
        y = blockDc (static_cast<float> (std::sin (2.0 * std::numbers::pi * 1000.0 * n / 48000.0)), x1, y1);
        if (n > 48000)
            peak = std::max (peak, static_cast<double> (std::abs (y)));
    }
    EXPECT_NEAR (20.0 * std::log10 (peak), 0.0022, 1e-3);
}

// The order of the chain: width, DC blocker, gain, shelves and reverb, soft clip.
TEST (OutputChain, WidthThenDcBlockerThenGainThenClip)
{
    OutputStage stage;
    float dc[4] {};
    float l = 1.0f, r = 0.2f;
    processOutputChain (l, r, 0.0f, 0.0f, 3.0f, dc, stage);
    // Mono mid 0.6; the blocker's first output is its input; 1.8 after the gain, then clipped.
    EXPECT_EQ (l, softClip (1.8f));
    EXPECT_EQ (r, softClip (1.8f));
    EXPECT_EQ (dc[0], 0.6f);
    EXPECT_EQ (dc[1], 0.6f);
    EXPECT_EQ (dc[2], 0.6f);
    EXPECT_EQ (dc[3], 0.6f);

    // The blocker keeps each channel's memory apart, and the gain follows it.
    float dc2[4] { 0.5f, 0.25f, -0.125f, 0.0f };
    l = 0.5f, r = 0.0f;
    processOutputChain (l, r, 1.0f, 0.0f, 2.0f, dc2, stage);
    EXPECT_EQ (l, 2.0f * (0.5f - 0.5f + 0.9995f * 0.25f));
    EXPECT_EQ (r, 2.0f * (0.0f + 0.125f + 0.9995f * 0.0f));
}

TEST (OutputChain, ShelvesRunAfterTheGainAndBeforeTheClip)
{
    OutputStage stage;
    stage.update (12.0f, 0.0f, 0.4f);   // a loud bass shelf: DC gain about 4
    float dc[4] {};
    float l = 0.1f, r = 0.1f;
    processOutputChain (l, r, 1.0f, 0.0f, 2.0f, dc, stage);
    // First sample through the shelf is b0 times its input (0.2); clipped only above 0.8.
    const float shelved = stage.lowShelf.b0 * 0.2f;
    EXPECT_EQ (l, shelved > 0.8f ? softClip (shelved) : shelved);
    EXPECT_EQ (r, l);
}
