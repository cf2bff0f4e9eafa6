#include "FdnReverb.h"
#include "SameBits.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace velmora;

namespace
{
// Wet output only (the dry input removed) of the reverb fed with a left impulse after a run of
// silence, so the read positions have wrapped around the buffers.
struct WetResponse
{
    std::vector<float> left, right;
};

WetResponse impulseResponse (FdnReverb& reverb, std::size_t length, std::size_t preRoll)
{
    for (std::size_t n = 0; n < preRoll; ++n)
    {
        float l = 0.0f, r = 0.0f;
        reverb.process (l, r, 1.0f);
    }
    WetResponse wet { std::vector<float> (length), std::vector<float> (length) };
    for (std::size_t n = 0; n < length; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        float l = x, r = 0.0f;
        reverb.process (l, r, 1.0f);
        wet.left[n] = l - x;
        wet.right[n] = r;
    }
    return wet;
}

std::size_t firstNonZero (const std::vector<float>& x)
{
    std::size_t n = 0;
    while (n < x.size() && x[n] == 0.0f)
        ++n;
    return n;
}

double energyDb (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t n = from; n < to; ++n)
        e += static_cast<double> (x[n]) * x[n];
    return 10.0 * std::log10 (e + 1e-300);
}
} // namespace

TEST (FdnReverb, BufferSizesAt48k)
{
    const FdnReverb reverb (48000.0f);
    ASSERT_EQ (reverb.lines.size(), 8u);
    const std::size_t lineSizes[] { 3016, 3650, 3996, 4552, 5109, 5743, 6530, 7029 };
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (reverb.lines[i].buffer.size(), lineSizes[i]) << i;
        EXPECT_EQ (reverb.lines[i].writeIndex, 0u);
    }
    const std::size_t diffuserDelays[] { 228, 172, 254, 140 };
    for (std::size_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ (reverb.diffusers[d].delay, diffuserDelays[d]) << d;
        EXPECT_EQ (reverb.diffusers[d].buffer.size(), diffuserDelays[d] + 6) << d;
    }
    EXPECT_EQ (reverb.sampleRate, 48000.0f);
}

TEST (FdnReverb, DefaultRoomAndTheDecayOfEachLine)
{
    const FdnReverb reverb (48000.0f);
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (reverb.delaySamples[i], kReverbDelayMs[i] * 48.0f) << i;
        // Circulating through a line for 2 s (the default decay) loses 60 dB.
        EXPECT_NEAR (20.0 * std::log10 (reverb.feedbackGain[i]) * (2.0 * 48000.0 / reverb.delaySamples[i]), -60.0, 1e-3) << i;
    }
    // Damping 0.5: cut-off 9750 Hz.
    EXPECT_FLOAT_EQ (reverb.dampingCoefficient, 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * 9750.0f / 48000.0f));
}

struct RoomCase
{
    float size, decay, damping;          // as asked
    float usedSize, usedDecay, cutoffHz; // as applied
};

class FdnReverbRoom : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P (FdnReverbRoom, LimitsSizeAndDecay)
{
    const RoomCase c = GetParam();
    FdnReverb reverb (44100.0f);
    reverb.setRoom (c.size, c.decay, c.damping);
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (reverb.delaySamples[i], kReverbDelayMs[i] * c.usedSize * 44.1f) << i;
        EXPECT_NEAR (20.0 * std::log10 (reverb.feedbackGain[i]) * (c.usedDecay * 44100.0 / reverb.delaySamples[i]), -60.0, 2e-3) << i;
    }
    EXPECT_FLOAT_EQ (reverb.dampingCoefficient, 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * c.cutoffHz / 44100.0f));
}

INSTANTIATE_TEST_SUITE_P (Cases, FdnReverbRoom,
                          ::testing::Values (RoomCase { 1.0f, 2.0f, 0.45f, 1.0f, 2.0f, 10575.0f },
                                             RoomCase { 5.0f, 3.5f, 0.0f, 2.0f, 3.5f, 18000.0f },
                                             RoomCase { 0.1f, 0.01f, 1.0f, 0.3f, 0.1f, 1500.0f },
                                             RoomCase { 1.8f, 3.5f, 3.0f, 1.8f, 3.5f, 1500.0f },
                                             RoomCase { 0.5f, 0.8f, -1.0f, 0.5f, 0.8f, 34500.0f }));

// Schroeder allpass with gain 0.6: -0.6 now, then 0.64 x 0.6^(k-1) every delay, also once the
// write position has wrapped around the buffer many times.
TEST (ReverbDiffuser, AllpassImpulseResponseAcrossWraps)
{
    FdnReverb reverb (48000.0f);
    ReverbDiffuser& d = reverb.diffusers[0];
    for (int n = 0; n < 1000; ++n)
        d.process (0.0f);
    ASSERT_LT (d.writeIndex, d.delay);

    double energy = 0.0;
    for (std::size_t n = 0; n < 20 * d.delay; ++n)
    {
        const float y = d.process (n == 0 ? 1.0f : 0.0f);
        double expected = 0.0;
        if (n == 0)
            expected = -0.6;
        else if (n % d.delay == 0)
            expected = 0.64 * std::pow (0.6, static_cast<double> (n / d.delay - 1));
        ASSERT_NEAR (y, expected, 1e-6) << n;
        energy += static_cast<double> (y) * y;
    }
    EXPECT_NEAR (energy, 1.0, 1e-6);
}

// The block form gives the sample form's outputs and buffer bit for bit: delays shorter than a block
// (reads of values written in the same block) and longer, blocks that end on and across the wraps of
// either index, and values small enough to be flushed.
TEST (ReverbDiffuser, BlockFormMatchesTheSampleForm)
{
    struct Case
    {
        std::size_t delay, bufferSize;
        int block;
    };
    for (const Case c : { Case { 1, 8, 5 }, Case { 3, 9, 7 }, Case { 5, 11, 32 }, Case { 64, 70, 32 }, Case { 229, 235, 32 },
                          Case { 33, 37, 32 }, Case { 40, 41, 13 } })
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delay << ", buffer " << c.bufferSize << ", block " << c.block);
        ReverbDiffuser sample, block;
        for (ReverbDiffuser* d : { &sample, &block })
        {
            d->delay = c.delay;
            d->buffer.assign (c.bufferSize, 0.0f);
        }
        std::vector<float> x = test::randomSignal (40 * static_cast<std::size_t> (c.block), 99);
        for (std::size_t i = 4; i < x.size(); i += 9)
            x[i] *= 1e-16f; // some inputs below the flush threshold
        std::vector<float> expected = x, actual = x;
        for (float& v : expected)
            v = sample.process (v);
        for (std::size_t at = 0; at < actual.size(); at += static_cast<std::size_t> (c.block))
            block.processBlock (actual.data() + at, c.block);
        EXPECT_EQ (test::firstDifference (expected, actual), "");
        EXPECT_EQ (block.writeIndex, sample.writeIndex);
        EXPECT_EQ (test::firstDifference (sample.buffer, block.buffer, "buffer"), "");
    }
}

// The first reflection arrives from the shortest line of each side: left from line 0
// (31.3 ms, 1502.4 samples, read from sample 1501 on), right only through the feedback matrix,
// line 1 (37.9 ms) after that.
TEST (FdnReverb, FirstReflectionsAfterTheirDelays)
{
    for (const std::size_t preRoll : { std::size_t { 0 }, std::size_t { 10007 } })
    {
        FdnReverb reverb (48000.0f);
        const WetResponse wet = impulseResponse (reverb, 6000, preRoll);
        EXPECT_EQ (firstNonZero (wet.left), 1501u) << preRoll;
        EXPECT_EQ (firstNonZero (wet.right), 1501u + 1818u) << preRoll;
    }
}

TEST (FdnReverb, DecaysByTheRoomTimeAndStaysStable)
{
    FdnReverb reverb (48000.0f);
    reverb.setRoom (1.8f, 3.5f, 0.45f);
    const WetResponse wet = impulseResponse (reverb, 48000 * 12, 0);

    for (std::size_t n = 0; n < wet.left.size(); ++n)
        ASSERT_TRUE (std::isfinite (wet.left[n]) && std::isfinite (wet.right[n])) << n;

    // Over 3.5 s the tail falls by at least 60 dB (more at high frequencies, which the
    // damping filters take out faster) and never grows.
    const double early = energyDb (wet.left, 24000, 48000);
    const double late = energyDb (wet.left, 24000 + 168000, 48000 + 168000);
    EXPECT_LT (late - early, -60.0);
    EXPECT_GT (late - early, -90.0);
    double previous = early;
    for (std::size_t second = 1; second < 12; ++second)
    {
        const double e = energyDb (wet.left, second * 48000, (second + 1) * 48000);
        EXPECT_LT (e, previous + 0.5) << second;
        previous = e;
    }
}

TEST (FdnReverb, LongestUndampedRoomStaysBounded)
{
    FdnReverb reverb (48000.0f);
    reverb.setRoom (2.0f, 1000.0f, 0.0f);
    const std::vector<float> noise = test::randomSignal (48000, 9, 0.5f);
    float peak = 0.0f;
    for (int n = 0; n < 48000 * 10; ++n)
    {
        float l = n < 48000 ? noise[static_cast<std::size_t> (n)] : 0.0f;
        float r = l;
        reverb.process (l, r, 1.0f);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
        if (n >= 48000 * 9)
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }
    EXPECT_LT (peak, 4.0f);
}

TEST (FdnReverb, ClearSilencesEverythingAndKeepsPositions)
{
    FdnReverb reverb (48000.0f);
    for (const float x : test::randomSignal (5000, 10))
    {
        float l = x, r = -x;
        reverb.process (l, r, 1.0f);
    }
    const std::size_t writeIndex = reverb.lines[5].writeIndex;
    const float gain = reverb.feedbackGain[5];
    reverb.clear();
    EXPECT_EQ (reverb.lines[5].writeIndex, writeIndex);
    EXPECT_EQ (reverb.feedbackGain[5], gain);
    for (int n = 0; n < 20000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        reverb.process (l, r, 1.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

// At two and four times 44.1 or 48 kHz a diffuser keeps the time it has there: 48 kHz gives 228,
// 172, 254 and 140 samples (4.750, 3.583, 5.292 and 2.917 ms), 44.1 kHz 210, 158, 234 and 129.
TEST (FdnReverb, DiffusersKeepTheirTimesAtMultiplesOfTheRate)
{
    struct Case { float rate; std::size_t delays[4]; };
    const Case cases[] = {
        { 96000.0f, { 456, 344, 508, 280 } },  { 192000.0f, { 912, 688, 1016, 560 } },
        { 88200.0f, { 420, 316, 468, 258 } },  { 176400.0f, { 840, 632, 936, 516 } },
        { 44100.0f, { 210, 158, 234, 129 } },
    };
    for (const Case& c : cases)
    {
        const FdnReverb reverb (c.rate);
        for (std::size_t d = 0; d < 4; ++d)
        {
            EXPECT_EQ (reverb.diffusers[d].delay, c.delays[d]) << c.rate << " Hz, diffuser " << d;
            EXPECT_GE (reverb.diffusers[d].buffer.size(), c.delays[d] + 2) << c.rate << " Hz, diffuser " << d;
        }
    }
}

// The room answers a steady tone as it does at 44.1 or 48 kHz at two and four times the rate. Its
// resonances lie about 2.4 Hz apart and are about a hertz wide at the default room (1.9 s), so a
// tone's level moves by several dB when they shift by a fraction of a hertz: when a diffuser's
// time changes by a hundredth of a millisecond, or a line's loop by the few microseconds more that
// its damping filter delays at a higher rate (before, up to 8 dB apart between 96 and 48 kHz). The
// filter and the interpolation still differ a little near the top, so tones up to 5 kHz are taken,
// each within 1 dB.
TEST (FdnReverb, SteadyTonesKeepTheirLevelAtMultiplesOfTheRate)
{
    const auto wetDb = [] (float rate, double frequency) {
        FdnReverb reverb (rate);
        reverb.setRoom (0.4f * 1.3f + 0.5f, 0.4f * 2.7f + 0.8f, 0.45f); // the default room
        const auto total = static_cast<std::size_t> (1.5 * rate);
        const auto from = static_cast<std::size_t> (0.5 * rate);
        std::vector<float> left (256), right (256);
        double power = 0.0;
        for (std::size_t start = 0; start < total; start += left.size())
        {
            for (std::size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = static_cast<float> (0.1 * std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (start + i) / rate));
            std::vector<float> dry = left;
            reverb.processBlock (left.data(), right.data(), static_cast<int> (left.size()), 1.0f, supportedSimdLevel());
            for (std::size_t i = 0; i < left.size(); ++i)
                if (start + i >= from)
                    power += std::pow (static_cast<double> (left[i] - dry[i]), 2.0) + std::pow (static_cast<double> (right[i] - dry[i]), 2.0);
        }
        return 10.0 * std::log10 (power);
    };

    struct Pair { float rate, base; };
    const Pair pairs[] = { { 96000.0f, 48000.0f }, { 192000.0f, 48000.0f }, { 88200.0f, 44100.0f } };
    for (double f = 200.0; f <= 5000.0; f *= 1.14)
    {
        for (const Pair& p : pairs)
        {
            // The same stretch of time at both rates: the power adds up over twice or four times the
            // samples.
            const double scale = 10.0 * std::log10 (static_cast<double> (p.rate / p.base));
            EXPECT_NEAR (wetDb (p.rate, f) - scale, wetDb (p.base, f), 1.0) << f << " Hz at " << p.rate << " Hz";
        }
    }
}
