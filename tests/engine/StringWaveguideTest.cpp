#include "AllpassDelay.h"
#include "DispersionTables.h"
#include "Spectrum.h"
#include "StringDesign.h"
#include "StringWaveguide.h"
#include "WaveguideBend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using velmora::StringDesign;
using velmora::StringWaveguide;

namespace
{
std::vector<int> lineSizes (const StringWaveguide& s)
{
    std::vector<int> sizes;
    for (const auto& line : s.lines)
        sizes.push_back (static_cast<int> (line.buffer.size()));
    return sizes;
}

std::vector<int> delays (const StringWaveguide& s)
{
    std::vector<int> d;
    for (const auto& line : s.lines)
        d.push_back (line.delay);
    return d;
}

StringWaveguide splitString (int length, double position, int loop)
{
    StringWaveguide s;
    s.allocate (length);
    s.strikePosition = position;
    s.split (loop);
    return s;
}

// Runs the string as a closed loop (its own bridge signal as bridge input, full reflection) after
// one unit impulse at the strike point; returns the bridge signal.
std::vector<float> ringOut (StringWaveguide& s, int samples)
{
    std::vector<float> bridge;
    bridge.reserve (static_cast<std::size_t> (samples));
    for (int t = 0; t < samples; ++t)
    {
        const float atBridge = s.lines[2].read();
        bridge.push_back (atBridge);
        s.tick (t == 0 ? 1.0f : 0.0f, atBridge, 1.0f);
    }
    return bridge;
}
} // namespace

TEST (StringWaveguide, AllocateGivesEachSideAPowerOfTwoZeroFilled)
{
    struct Case { int length; int nutSide; int bridgeSide; };
    const Case cases[] = {
        { 0, 8, 8 },          // 6 and 6
        { 10, 8, 16 },        // 7 and 11
        { 217, 64, 128 },     // 38 and 114
        { 244, 64, 128 },     // 42 and exactly 128
        { 246, 64, 256 },     // 42 and 129
        { 387, 64, 256 },     // exactly 64 and 199
        { 2114, 512, 2048 },  // slot 0 at 96 kHz: 323 and 1063
    };
    for (const auto& c : cases)
    {
        StringWaveguide s;
        s.allocate (c.length);
        // Line 3 keeps twice the bridge side's samples.
        EXPECT_EQ (lineSizes (s), (std::vector<int> { c.nutSide, c.nutSide, c.bridgeSide, 2 * c.bridgeSide })) << c.length;
        for (const auto& line : s.lines)
        {
            EXPECT_EQ (line.mask, static_cast<int> (line.buffer.size()) - 1);
            EXPECT_TRUE (std::all_of (line.buffer.begin(), line.buffer.end(), [] (float x) { return x == 0.0f; }));
        }
    }
}

TEST (StringWaveguide, AllocateKeepsDelaysAndWrapsWritePositionsIntoASmallerLine)
{
    StringWaveguide s = splitString (2114, 0.085, 217);
    ringOut (s, 1500);

    std::vector<int> before;
    for (const auto& line : s.lines)
        before.push_back (line.writeIndex);
    ASSERT_GT (before[2], 15); // beyond the smaller line

    s.allocate (10); // 8 and 16
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (s.lines[k].writeIndex, before[k] & s.lines[k].mask) << "line " << k;
        EXPECT_LE (s.lines[k].writeIndex, s.lines[k].mask);
    }
    EXPECT_EQ (delays (s), (std::vector<int> { 9, 9, 99, 99 }));

    // Ticking the shrunk string stays inside every buffer (checked by the sanitizer build too).
    s.split (10);
    ringOut (s, 100);
    for (const auto& line : s.lines)
        EXPECT_LE (line.writeIndex, line.mask);
}

TEST (StringWaveguide, SplitDividesTheLoopAtTheStrikePoint)
{
    struct Case { int loop; double position; std::vector<int> expected; };
    const Case cases[] = {
        // The bridge side gives up the tuning allpass's sample of the loop.
        { 217, 0.085, { 9, 9, 99, 99 } },
        { 218, 0.3, { 33, 33, 75, 76 } },   // 32.7 rounds up
        { 10, 0.5, { 3, 3, 1, 2 } },        // 2.5 rounds away from zero
        { 5, 0.5, { 1, 1, 1, 1 } },         // a = 1, rest 2
        { 4, 0.5, { 1, 1, 1, 1 } },         // rest 1 raised to 2: the loop comes out one sample long
        { 3, 0.1, { 1, 1, 1, 1 } },         // a raised to 1, rest raised to 2
        { 1, 0.9, { 1, 1, 1, 1 } },
        { 9, 0.9, { 4, 4, 1, 1 } },         // rest 0 raised to 2: the loop comes out two samples long
        { 6, 0.0, { 1, 1, 1, 2 } },         // the odd sample goes to line 3
    };
    for (const auto& c : cases)
    {
        StringWaveguide s = splitString (2114, c.position, c.loop);
        EXPECT_EQ (delays (s), c.expected) << c.loop << " at " << c.position;
    }
}

TEST (StringWaveguide, SplitDelaysAddUpToTheLoopWhenNothingIsClipped)
{
    StringWaveguide s;
    s.allocate (2114);
    for (double p : { 0.04, 0.085, 0.1, 0.2, 0.3 })
        for (int n = 4; n <= 2000; ++n)
        {
            s.strikePosition = p;
            s.split (n);
            const auto d = delays (s);
            ASSERT_EQ (d[0], d[1]);
            const long a = std::max (1L, std::lround (n * p * 0.5));
            // The lines hold all but the tuning allpass's sample.
            if (n >= 2 * a + 3)
            {
                ASSERT_EQ (d[0] + d[1] + d[2] + d[3], n - 1) << n << " at " << p;
            }
            ASSERT_TRUE (d[3] == d[2] || d[3] == d[2] + 1);
        }
}

// Split at a reference rate: the nut side takes the time the whole-sample split of the loop at the
// reference rate gives it, whole samples on the lines, twice the rest (there and back) as the lag
// of the wave toward the nut. Expected values worked out by hand from the strike point.
TEST (StringWaveguide, SplitKeepsTheReferenceRatesNutSideInTime)
{
    struct Case
    {
        int loop;
        int referenceLoop;
        double scale; // rate over the reference rate
        double position;
        std::vector<int> expected;
        int lag;
        float fraction;
    };
    const Case cases[] = {
        { 217, 217, 1.0, 0.1, { 11, 11, 97, 97 }, 0, 0.0f },        // the reference rate itself: 10.85 -> 11
        { 437, 217, 2.0, 0.106, { 24, 24, 194, 194 }, 0, 0.0f },    // twice it: 2 x 12 (11.50 -> 12), not 23.16 -> 23
        { 199, 217, 0.91875, 0.1, { 10, 10, 89, 89 }, 0, 0.2125f }, // 11 x 0.91875 = 10.10625
        { 400, 217, 1.8375, 0.1, { 20, 20, 179, 180 }, 0, 0.425f }, // 20.2125
        { 199, 217, 0.91875, 0.13, { 12, 12, 87, 87 }, 1, 0.725f }, // 14 x 0.91875 = 12.8625: 1.725 more
        { 99, 217, 0.459375, 0.1, { 5, 5, 44, 44 }, 0, 0.10625f },  // 5.053125
        { 4, 10, 0.459375, 0.1, { 1, 1, 1, 1 }, 0, 0.0f },          // 1 x 0.46: never shorter than one sample
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.loop << " (" << c.referenceLoop << " there) at " << c.position << ", scale " << c.scale);
        StringWaveguide s;
        s.allocate (2114);
        s.strikePosition = c.position;
        s.split (c.loop, c.referenceLoop, c.scale);
        EXPECT_EQ (delays (s), c.expected);
        EXPECT_EQ (s.nutLag, c.lag);
        EXPECT_NEAR (s.nutFraction, c.fraction, 1e-6f);

        // The plain split forgets the lag.
        s.split (c.loop);
        EXPECT_EQ (s.nutLag, 0);
        EXPECT_EQ (s.nutFraction, 0.0f);
    }
}

// A split given what the last one was given may leave the lines as they are; anything else that
// changed them since (another strike point, new line sizes, delays and lag written directly, a
// divide, another split) must not. Either way the split ends where one split of a fresh waveguide
// ends, and flags its loop for the string bank.
TEST (StringWaveguide, SplitAgainEndsWhereAFreshSplitEnds)
{
    enum Between
    {
        kNothing,
        kTick,
        kOtherPosition,
        kSmallerLines,
        kWrittenDelays,
        kDivide,
        kPlainSplit,
        kOtherScale,
    };
    const struct
    {
        Between between;
        const char* what;
    } cases[] = { { kNothing, "nothing" },          { kTick, "a sample" },
                  { kOtherPosition, "another strike point" }, { kSmallerLines, "smaller lines" },
                  { kWrittenDelays, "delays and lag written" }, { kDivide, "a divide" },
                  { kPlainSplit, "a split without a reference" }, { kOtherScale, "a split at another scale" } };
    for (const bool scaled : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (scaled ? ", with a reference loop" : ""));
            const auto splitAsAsked = [scaled] (StringWaveguide& w)
            {
                if (scaled)
                    w.split (199, 217, 0.91875);
                else
                    w.split (199);
            };
            // What a fresh waveguide of `size` with the strike point of `w` holds after `split`.
            const auto endsAsFresh = [] (const StringWaveguide& w, int size, const auto& split)
            {
                StringWaveguide fresh;
                fresh.allocate (size);
                fresh.strikePosition = w.strikePosition;
                split (fresh);
                EXPECT_EQ (delays (w), delays (fresh));
                EXPECT_EQ (w.nutLag, fresh.nutLag);
                EXPECT_EQ (std::bit_cast<std::uint32_t> (w.nutFraction), std::bit_cast<std::uint32_t> (fresh.nutFraction));
            };
            StringWaveguide s;
            s.allocate (2114);
            s.strikePosition = 0.13;
            splitAsAsked (s);
            int size = 2114;
            switch (c.between)
            {
                case kNothing: break;
                case kTick: s.tick (0.5f, 0.25f, 1.0f); break;
                case kOtherPosition: s.strikePosition = 0.1; break; // as a stroke sets it
                case kSmallerLines:
                    size = 40; // masks 15, 15, 31, 31
                    s.allocate (size);
                    break;
                case kWrittenDelays:
                    for (auto& line : s.lines)
                        line.delay = 3;
                    s.nutLag = 5;
                    s.nutFraction = 0.5f;
                    s.changed();
                    break;
                case kDivide: s.divide (199, 40); break;
                case kPlainSplit:
                    s.split (199);
                    endsAsFresh (s, size, [] (StringWaveguide& w) { w.split (199); });
                    break;
                case kOtherScale:
                    s.split (199, 217, 1.0);
                    endsAsFresh (s, size, [] (StringWaveguide& w) { w.split (199, 217, 1.0); });
                    break;
            }
            s.bankStamp = 7;
            splitAsAsked (s);
            endsAsFresh (s, size, splitAsAsked);
            EXPECT_EQ (s.bankStamp, 7 | StringWaveguide::kLoopMoved);
        }

    // The splits of the cases, worked out by hand: 0.13 x 199 / 2 = 12.935 -> 13 each way at the
    // nut; 0.13 x 217 / 2 = 14.105 -> 14, 14 x 0.91875 = 12.8625: 12 and a lag of 1.725.
    StringWaveguide plain;
    plain.allocate (2114);
    plain.strikePosition = 0.13;
    plain.split (199);
    plain.split (199);
    EXPECT_EQ (delays (plain), (std::vector<int> { 13, 13, 86, 86 }));
    StringWaveguide clipped = plain;
    clipped.allocate (40);
    clipped.split (199);
    EXPECT_EQ (delays (clipped), (std::vector<int> { 13, 13, 31, 31 }));
    plain.split (199, 217, 0.91875);
    plain.split (199, 217, 0.91875);
    EXPECT_EQ (delays (plain), (std::vector<int> { 12, 12, 87, 87 }));
    EXPECT_EQ (plain.nutLag, 1);
    EXPECT_NEAR (plain.nutFraction, 0.725f, 1e-6f);
}

// The hammer's wave toward the nut, given apart, comes back from the nut that much later: an
// impulse sent toward the bridge arrives after line 2's delay, the one sent toward the nut a
// sample later, inverted, after both nut-side delays more.
TEST (StringWaveguide, WaveTowardTheNutMayLeaveLater)
{
    StringWaveguide s = splitString (500, 0.2, 100); // delays 10, 10, 39, 40
    ASSERT_EQ (delays (s), (std::vector<int> { 10, 10, 39, 40 }));
    std::vector<float> bridge;
    for (int t = 0; t < 100; ++t)
    {
        bridge.push_back (s.lines[2].read());
        s.tick (t == 0 ? 1.0f : 0.0f, t == 1 ? 1.0f : 0.0f, 0.0f, 0.0f);
    }
    for (int t = 0; t < 100; ++t)
        EXPECT_EQ (bridge[static_cast<std::size_t> (t)], t == 39 ? 1.0f : t == 60 ? -1.0f : 0.0f) << t;
}

TEST (StringWaveguide, SplitClipsEachDelayToItsLine)
{
    StringWaveguide s;
    s.allocate (10); // masks 7, 7, 15, 31: line 3's delay stays within the bridge side
    s.strikePosition = 0.085;
    s.split (217);
    EXPECT_EQ (delays (s), (std::vector<int> { 7, 7, 15, 15 }));

    s.strikePosition = std::nan ("");
    s.split (217); // no strike point: the nut side at its shortest
    EXPECT_EQ (delays (s), (std::vector<int> { 1, 1, 15, 15 }));
}

// A bent loop keeps the design's whole samples while the tuning allpass can take the rest (0.1 to
// 1.9 samples over them), so that the glide after a strike and small bends move no line; beyond
// that the whole samples are re-chosen, the fraction 0.5 to 1.5. Design: 100 whole samples, a
// fraction of 1, a period of 120 samples, so a ratio r asks for 101 - 120 (1 - r) samples.
TEST (StringWaveguide, BentLoopKeepsTheDesignsLinesWhileTheAllpassTakesTheRest)
{
    velmora::StringDesign design;
    design.loopDelay = 100;
    design.frac = 1.0f;
    design.period = 120.0f;
    struct Case { double wanted; int whole; double fraction; };
    const Case cases[] = {
        { 101.0, 100, 1.0 },   // the design itself
        { 100.15, 100, 0.15 }, // sharper: the allpass takes 1.15 samples
        { 101.85, 100, 1.85 }, // flatter: 2.85
        { 100.05, 99, 1.05 },  // beyond: one sample fewer on the lines
        { 101.95, 101, 0.95 }, // one more
        { 104.3, 103, 1.3 },   // far flatter: floor (D - 0.5)
    };
    for (const Case& c : cases)
    {
        const double ratio = 1.0 - (101.0 - c.wanted) / 120.0;
        const velmora::BentLoop loop = velmora::bendLoop (design, ratio);
        EXPECT_EQ (loop.loopDelay, c.whole) << c.wanted;
        EXPECT_NEAR (loop.fraction, c.fraction, 1e-9) << c.wanted;

        // The waveguide's tuning allpass delays by the fraction and one whole sample.
        StringWaveguide s;
        velmora::tuneBentLoop (s, loop);
        EXPECT_NEAR (velmora::test::allpassDelay (s.tuning.a1, s.tuning.a2, 1e-4), 1.0 + c.fraction, 1e-5) << c.wanted;
    }

    // A bend that is not a number leaves the design's own loop.
    const velmora::BentLoop unbent = velmora::bendLoop (design, std::nan (""));
    EXPECT_EQ (unbent.loopDelay, 100);
    EXPECT_EQ (unbent.fraction, 1.0);

    // A loop bent shorter than the shortest keeps five whole samples, and the allpass its shortest
    // delay, 1.1 samples: the loop comes out long rather than unstable.
    velmora::StringDesign tiny;
    tiny.loopDelay = 5;
    tiny.frac = 0.5f;
    tiny.period = 6.0f;
    const velmora::BentLoop squeezed = velmora::bendLoop (tiny, 0.5);
    EXPECT_EQ (squeezed.loopDelay, 5);
    StringWaveguide s;
    velmora::tuneBentLoop (s, squeezed);
    EXPECT_NEAR (velmora::test::allpassDelay (s.tuning.a1, s.tuning.a2, 1e-4), 1.1, 1e-5);
}

TEST (StringWaveguide, ApplyDesignLoadsCoefficientsAndKeepsState)
{
    StringDesign design;
    design.tuningA1 = -0.05f;
    design.tuningA2 = 0.01f;
    design.lossB0 = 0.93f;
    design.lossA1 = -0.07f;
    design.modes.count = 2;
    design.modes.radius = { 0.9f, 0.5f };
    design.modes.angle = { 0.3f, 2.0f };

    StringWaveguide s;
    s.tuning.x1 = 0.25f;
    s.lossY1 = 0.5f;
    s.sections[0].y1 = 0.75f;
    s.applyDesign (design);

    EXPECT_EQ (s.tuning.a1, -0.05f);
    EXPECT_EQ (s.tuning.a2, 0.01f);
    EXPECT_EQ (s.lossB0, 0.93f);
    EXPECT_EQ (s.lossA1, -0.07f);
    ASSERT_EQ (s.sectionCount, 2);
    // a1 in double from the float radius and angle, a2 in float.
    EXPECT_EQ (s.sections[0].a1, static_cast<float> (-2.0 * static_cast<double> (0.9f) * std::cos (static_cast<double> (0.3f))));
    EXPECT_EQ (s.sections[0].a2, 0.9f * 0.9f);
    EXPECT_EQ (s.sections[1].a1, static_cast<float> (-2.0 * static_cast<double> (0.5f) * std::cos (2.0)));
    EXPECT_EQ (s.sections[1].a2, 0.25f);
    EXPECT_EQ (s.tuning.x1, 0.25f);
    EXPECT_EQ (s.lossY1, 0.5f);
    EXPECT_EQ (s.sections[0].y1, 0.75f);
}

TEST (StringWaveguide, IdealLoopIsPeriodicWithPeriodLoopDelayPlusOne)
{
    // No dispersion, the tuning allpass at rest (a1 = a2 = 0: a two-sample delay, one of them the
    // sample the bridge side gives up), lossless, full reflection.
    struct Case { int loop; double position; };
    for (const Case c : { Case { 217, 0.085 }, Case { 50, 0.3 }, Case { 7, 0.5 }, Case { 5, 0.1 } })
    {
        StringWaveguide s = splitString (2114, c.position, c.loop);
        const auto d = delays (s);
        const int period = c.loop + 1;

        const auto bridge = ringOut (s, 8 * period);
        // The impulse reaches the bridge directly, then inverted by the nut after 2a more samples.
        EXPECT_EQ (bridge[static_cast<std::size_t> (d[2])], 1.0f) << c.loop;
        EXPECT_EQ (bridge[static_cast<std::size_t> (2 * d[0] + d[2])], -1.0f) << c.loop;
        int nonZero = 0;
        for (std::size_t t = 0; t + static_cast<std::size_t> (period) < bridge.size(); ++t)
        {
            ASSERT_EQ (bridge[t], bridge[t + static_cast<std::size_t> (period)]) << c.loop << " at " << t;
            nonZero += bridge[t] != 0.0f;
        }
        EXPECT_GT (nonZero, 0);
    }
}

TEST (StringWaveguide, ClearedStringStaysSilentUntilExcited)
{
    StringWaveguide s = splitString (500, 0.1, 300);
    StringDesign design = velmora::designString (320.0, 0.0002, 0.9, 2.0, 96000.0,
                                                 velmora::buildDispersionModes (64, 320.0, 96000.0));
    s.applyDesign (design);
    ringOut (s, 1000);
    s.clear();

    for (const auto& line : s.lines)
        EXPECT_TRUE (std::all_of (line.buffer.begin(), line.buffer.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (delays (s), (std::vector<int> { 15, 15, 134, 135 }));
    EXPECT_EQ (s.lossB0, design.lossB0);
    for (int t = 0; t < 2000; ++t)
        ASSERT_EQ (s.tick (0.0f, s.lines[2].read(), 1.0f), 0.0f);
}

TEST (StringWaveguide, NoReflectionReturnsNothingFromTheBridge)
{
    StringWaveguide s = splitString (500, 0.2, 100);
    for (int t = 0; t < 400; ++t)
    {
        const float atBridge = s.lines[2].read();
        ASSERT_EQ (s.tick (t == 0 ? 1.0f : 0.0f, atBridge, 0.0f), 0.0f);
    }
    // Line 3 carried nothing; line 0 only the impulse, which came back from the nut once.
    for (const float x : s.lines[3].buffer)
        EXPECT_EQ (x, 0.0f);
}

// A designed loop rings at the design's stretched frequency: the integer delays, the tuning allpass,
// the dispersion cascade and the loss filter together give the period the design asked for.
TEST (StringWaveguide, DesignedLoopRingsAtTheStretchedFrequency)
{
    const double rate = 96000.0;
    struct Case { int note; double frequency; double inharmonicity; int sections; };
    const Case cases[] = {
        { 43, 97.99885899543659, velmora::kInharmonicity[0], 16 },
        { 69, 440.0, velmora::kInharmonicity[26], 4 },
        { 86, 1174.6590716696303, velmora::kInharmonicity[43], 2 },
        { 69, 1400.0, 0.0, 0 },  // a resonance line: no dispersion
    };
    for (const auto& c : cases)
    {
        const auto modes = c.sections > 0 ? velmora::buildDispersionModes (c.note, c.frequency, rate)
                                           : velmora::DispersionModes {};
        ASSERT_EQ (modes.count, c.sections);
        const StringDesign design = velmora::designString (c.frequency, c.inharmonicity, 0.9, 2.0, rate, modes);

        StringWaveguide s = splitString (4000, 0.085, design.loopDelay);
        s.applyDesign (design);
        const auto bridge = ringOut (s, 48000);

        const double s1 = design.stretchedFrequency;
        const double measured = velmora::test::peakFrequency (bridge, rate, s1 * 0.985, s1 * 1.015);
        EXPECT_NEAR (velmora::test::cents (measured, s1), 0.0, 0.02) << "note " << c.note;
    }
}

TEST (StringWaveguide, DispersionSharpensTheUpperPartials)
{
    // B = 2.4e-4 puts the eighth partial of the lowest course about 13 cents above 8 f.
    const double rate = 96000.0;
    const double f = 97.99885899543659;
    const double b = velmora::kInharmonicity[0];
    const StringDesign design = velmora::designString (f, b, 0.9, 2.0, rate, velmora::buildDispersionModes (43, f, rate));
    StringWaveguide s = splitString (4000, 0.085, design.loopDelay);
    s.applyDesign (design);
    const auto bridge = ringOut (s, 48000);

    const double first = velmora::test::peakFrequency (bridge, rate, f * 0.99, f * 1.01);
    const double eighth = velmora::test::peakFrequency (bridge, rate, 8.0 * f, 8.0 * f * 1.02);
    const double stretch = velmora::test::cents (eighth, 8.0 * first);
    const double ideal = velmora::test::cents (std::sqrt (1.0 + 64.0 * b), std::sqrt (1.0 + b));
    EXPECT_GT (stretch, 0.9 * ideal);
    EXPECT_LT (stretch, 1.1 * ideal);
}

namespace
{
// The loops the refill tests split, and the values of their lines and inputs: a seeded sequence
// with signed zeros among them.
struct RefillCase
{
    int length;
    int loop;
    double position;
};
constexpr RefillCase kRefillCases[] = { { 100, 50, 0.05 }, { 100, 50, 0.3 }, { 1000, 480, 0.085 }, { 3000, 1400, 0.2 }, { 3000, 1400, 0.001 } };

class SignedValues
{
public:
    explicit SignedValues (std::uint32_t start) : seed (start) {}

    float operator()()
    {
        seed = seed * 1664525u + 1013904223u;
        if (seed % 10 == 0)
            return (seed & 0x100) != 0 ? -0.0f : 0.0f;
        return static_cast<float> (static_cast<int> (seed >> 8) - (1 << 23)) / static_cast<float> (1 << 23);
    }

private:
    std::uint32_t seed;
};

StringWaveguide filledString (const RefillCase& c, SignedValues& value)
{
    StringWaveguide s = splitString (c.length, c.position, c.loop);
    for (auto& line : s.lines)
        for (float& x : line.buffer)
            x = value();
    return s;
}
} // namespace

// The string bank may leave the nut side (lines 0 and 1) of a string that takes +0 toward its nut
// unwritten, carrying line 3's waves to line 2 directly; refillSkipped must then write the
// skipped samples exactly as the step would have: here against a twin stepped all along, after
// every length of skip from one sample to many turns of every line, with signed zeros in the lines.
TEST (StringWaveguide, RefillWritesTheSkippedNutSideAsTheStepWould)
{
    SignedValues value (12345u);
    for (const RefillCase& c : kRefillCases)
    {
        const StringWaveguide start = filledString (c, value);
        const int d0 = start.lines[0].delay;
        const int nutSize = static_cast<int> (start.lines[0].buffer.size());
        const int bridgeSize = static_cast<int> (start.lines[3].buffer.size());
        ASSERT_LE (nutSize + d0 + start.lines[3].delay, bridgeSize) << "line 3 keeps what a refill needs";
        for (const int skipped : { 1, d0 - 1, d0, d0 + 1, nutSize - 1, nutSize, nutSize + d0 + 3, 5 * bridgeSize, 100000 })
        {
            if (skipped < 1)
                continue;
            SCOPED_TRACE (testing::Message() << "length " << c.length << ", strike " << c.position << ", " << skipped << " skipped");
            StringWaveguide stepped = start;
            for (int t = 0; t < skipped; ++t)
                stepped.tick (value(), 0.0f, value(), 0.5f + 0.5f * std::abs (value()));

            // What the bank leaves: lines 2 and 3 and the positions moved on, the nut side as it was.
            StringWaveguide skipping = start;
            skipping.lines[2] = stepped.lines[2];
            skipping.lines[3] = stepped.lines[3];
            for (std::size_t k = 0; k < 4; ++k)
                skipping.lines[k].writeIndex = stepped.lines[k].writeIndex;
            skipping.nutSkipped = skipped;
            skipping.refillSkipped();

            EXPECT_EQ (skipping.nutSkipped, 0);
            for (std::size_t k = 0; k < 2; ++k)
                EXPECT_EQ (std::memcmp (skipping.lines[k].buffer.data(), stepped.lines[k].buffer.data(), stepped.lines[k].buffer.size() * sizeof (float)), 0)
                    << "line " << k;
        }
    }
}

// With +0 toward the bridge as well, the bank may leave line 2 unwritten too while the nut side is
// skipped, and read the bridge from line 3; refillSkipped must then write line 2 as the step would
// have, whether it was skipped as long as the nut side (straight from writing every line) or only for
// the last samples of that skip. The nut side took +0 for its whole length before its skip began.
TEST (StringWaveguide, RefillWritesASkippedLine2AsTheStepWould)
{
    SignedValues value (777u);
    for (const RefillCase& c : kRefillCases)
    {
        const StringWaveguide start = filledString (c, value);
        const int nutSide = start.lines[0].delay + start.lines[1].delay;
        const int size2 = static_cast<int> (start.lines[2].buffer.size());
        ASSERT_LE (size2 + nutSide + start.lines[3].delay, static_cast<int> (start.lines[3].buffer.size())) << "line 3 keeps what a refill needs";
        for (const int nutSkipped : { 1, nutSide, nutSide + 1, nutSide + 2 * size2 + 5, 100000 })
            for (const int bridgeSkipped : { 1, size2 - 1, size2, size2 + 1, nutSkipped })
            {
                if (bridgeSkipped < 1 || bridgeSkipped > nutSkipped)
                    continue;
                SCOPED_TRACE (testing::Message() << "length " << c.length << ", strike " << c.position << ", " << nutSkipped
                                                 << " skipped at the nut, " << bridgeSkipped << " on line 2");
                // The nut side takes +0 all along, the bridge side something until its skip.
                const auto reflection = [&value] { return 0.5f + 0.5f * std::abs (value()); };
                StringWaveguide stepped = start;
                for (int t = 0; t < nutSide; ++t)
                    stepped.tick (value(), 0.0f, value(), reflection());
                StringWaveguide skipping = stepped; // the nut side as last written
                for (int t = 0; t < nutSkipped - bridgeSkipped; ++t)
                    stepped.tick (value(), 0.0f, value(), reflection());
                skipping.lines[2] = stepped.lines[2]; // line 2 as last written
                for (int t = 0; t < bridgeSkipped; ++t)
                    stepped.tick (0.0f, 0.0f, value(), reflection());

                skipping.lines[3] = stepped.lines[3];
                for (std::size_t k = 0; k < 4; ++k)
                    skipping.lines[k].writeIndex = stepped.lines[k].writeIndex;
                skipping.nutSkipped = nutSkipped;
                skipping.bridgeSkipped = bridgeSkipped;
                skipping.refillSkipped();

                EXPECT_EQ (skipping.nutSkipped, 0);
                EXPECT_EQ (skipping.bridgeSkipped, 0);
                for (std::size_t k = 0; k < 3; ++k)
                    EXPECT_EQ (std::memcmp (skipping.lines[k].buffer.data(), stepped.lines[k].buffer.data(), stepped.lines[k].buffer.size() * sizeof (float)), 0)
                        << "line " << k;
            }
    }
}

// Lines written directly, marked with changed(), hold what was written: whatever the bank had
// skipped before is forgotten, not written over them by the next step.
TEST (StringWaveguide, ChangedForgetsSkippedLines)
{
    StringWaveguide s = splitString (1000, 0.085, 480);
    float x = 0.25f;
    for (auto& line : s.lines)
        for (float& v : line.buffer)
        {
            x = x * 3.7f - std::floor (x * 3.7f);
            v = x - 0.5f;
        }
    StringWaveguide written = s;
    s.nutSkipped = 700;
    s.nutSteady = 900;
    s.bridgeSkipped = 300;
    s.changed();
    for (int t = 0; t < 2000; ++t)
    {
        const float a = s.tick (0.0f, s.lines[2].read(), 0.9f);
        const float b = written.tick (0.0f, written.lines[2].read(), 0.9f);
        ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << "sample " << t;
    }
}
