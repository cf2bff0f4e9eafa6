#include "EngineFixture.h"
#include "SantoorEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::StringWaveguide;
using velmora::test::preparedEngine;
using velmora::test::slotOf;

namespace
{
float lastWritten (const velmora::DelayLine& line)
{
    return line.buffer[static_cast<std::size_t> ((line.writeIndex - 1) & line.mask)];
}

bool sameLines (const StringWaveguide& a, const StringWaveguide& b)
{
    for (std::size_t k = 0; k < 4; ++k)
        if (a.lines[k].buffer != b.lines[k].buffer || a.lines[k].writeIndex != b.lines[k].writeIndex)
            return false;
    return a.tuning.x1 == b.tuning.x1 && a.tuning.x2 == b.tuning.x2 && a.tuning.y1 == b.tuning.y1
        && a.tuning.y2 == b.tuning.y2 && a.lossY1 == b.lossY1;
}

EngineParams quietParams (float resonance)
{
    EngineParams p = velmora::test::withoutVariation();
    p.resonance = resonance;
    return p;
}
} // namespace

TEST (StringUpdate, WithEveryCourseInactiveTheInputPassesUnchanged)
{
    auto e = preparedEngine();
    for (const float in : { 0.0f, 0.3f, -0.7f, 1e-30f })
    {
        float left = in, right = -in;
        e->tickStrings (left, right, 0.24f);
        EXPECT_EQ (left, in);
        EXPECT_EQ (right, -in);
    }
}

TEST (StringUpdate, SympatheticCourseRunsStringZeroAlone)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 50);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    velmora::test::fillWaveguide (c.strings[0], 0.01f);
    for (StringWaveguide* s : { &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine })
        velmora::test::fillWaveguide (*s, 0.25f);
    c.active = true;
    c.struck = false;
    e->bridgeCoupling = 0.0f;
    const StringCourse before = c;

    const float bridge = c.strings[0].lines[2].read();
    float left = 0.0f, right = 0.0f;
    e->tickStrings (left, right, 0.24f);

    EXPECT_EQ (c.bridgeMean, bridge);
    EXPECT_EQ (c.bridgeForce, static_cast<float> (c.impedance) * bridge);
    EXPECT_NEAR (left + right, c.bridgeForce, 1e-9f); // no resonance or polarisation line output
    EXPECT_NE (c.strings[0].lines[0].writeIndex, before.strings[0].lines[0].writeIndex);
    EXPECT_TRUE (sameLines (c.strings[1], before.strings[1]));
    EXPECT_TRUE (sameLines (c.strings[2], before.strings[2]));
    EXPECT_TRUE (sameLines (c.resonanceLine, before.resonanceLine));
    EXPECT_TRUE (sameLines (c.polarisationLine, before.polarisationLine));
}

TEST (StringUpdate, CouplingWeightFollowsTheHandDamping)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 62);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    c.active = true;
    c.struck = true;

    struct Case { float reflectionShare; float weight; };
    for (const Case k : { Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f } })
    {
        c.reflection = c.dampedReflection + k.reflectionShare * (1.0f - c.dampedReflection);
        c.reflectionTarget = c.reflection;
        float left = 0.0f, right = 0.0f;
        e->tickStrings (left, right, 0.0f);
        EXPECT_NEAR (c.couplingWeight, k.weight, 1e-5f) << k.reflectionShare;
    }
}

TEST (StringUpdate, WithoutResonanceEachCourseSoundsAsAlone)
{
    const int notes[] = { 48, 55 };
    auto together = preparedEngine (48000.0, quietParams (0.0f));
    auto alone = preparedEngine (48000.0, quietParams (0.0f));
    auto coupled = preparedEngine (48000.0, quietParams (0.6f));
    const int a = slotOf (*together, notes[0]);
    const int b = slotOf (*together, notes[1]);
    together->strike (a, 0.9f);
    together->strike (b, 0.9f);
    alone->strike (a, 0.9f);
    coupled->strike (a, 0.9f);
    coupled->strike (b, 0.9f);

    std::vector<float> l (32), r (32);
    for (int call = 0; call < 200; ++call)
    {
        together->render (l.data(), r.data(), 32);
        alone->render (l.data(), r.data(), 32);
        coupled->render (l.data(), r.data(), 32);
    }
    EXPECT_EQ (together->bridgeCoupling, 0.0f);
    EXPECT_FALSE (together->courses[static_cast<std::size_t> (slotOf (*together, 60))].active);

    const StringCourse& t = together->courses[static_cast<std::size_t> (a)];
    const StringCourse& s = alone->courses[static_cast<std::size_t> (a)];
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_TRUE (sameLines (t.strings[k], s.strings[k])) << k;
    EXPECT_TRUE (sameLines (t.resonanceLine, s.resonanceLine));
    EXPECT_TRUE (sameLines (t.polarisationLine, s.polarisationLine));

    // With resonance the bridge carries the other course into this one.
    EXPECT_FALSE (sameLines (coupled->courses[static_cast<std::size_t> (a)].strings[0], s.strings[0]));
}

TEST (StringUpdate, HammerMeetsTheStringAfterItsFirstSample)
{
    auto e = preparedEngine (48000.0, quietParams (0.0f));
    const int slot = slotOf (*e, 64);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    e->strike (slot, 0.8f);
    const int window = c.hammer.contactSamplesLeft;

    float left = 0.0f, right = 0.0f;
    e->tickStrings (left, right, 0.0f);
    EXPECT_EQ (c.hammer.force, 0.0); // it has just reached the string: no compression yet
    EXPECT_EQ (c.hammer.contactSampleCount, 0);
    EXPECT_EQ (c.hammer.contactSamplesLeft, window - 1);

    e->tickStrings (left, right, 0.0f);
    EXPECT_GT (c.hammer.force, 0.0);
    EXPECT_EQ (c.hammer.contactSampleCount, 1);

    // The contact ends once the hammer has bounced off, well inside its window.
    int samples = 2;
    while (c.hammer.contactSamplesLeft > 0 && samples < 1000)
    {
        e->tickStrings (left, right, 0.0f);
        ++samples;
    }
    EXPECT_LT (samples, window);
    EXPECT_LT (c.hammer.velocity, 0.0);
    EXPECT_GT (c.hammer.contactSampleCount, 5);
}

TEST (StringUpdate, StrikeDelaysHoldBackTheForceOfStringsOneAndTwo)
{
    struct Case { std::array<std::int32_t, 3> delays; };
    for (const Case k : { Case { { 0, 0, 0 } }, Case { { 0, 5, 9 } }, Case { { 0, 127, 1 } } })
    {
        auto e = preparedEngine (48000.0, quietParams (0.0f));
        const int slot = slotOf (*e, 67);
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        e->strike (slot, 1.0f);
        c.strikeDelay = k.delays;

        int first[3] = { -1, -1, -1 };
        float firstForce[3] = {};
        for (int n = 0; n < 200; ++n)
        {
            float left = 0.0f, right = 0.0f;
            e->tickStrings (left, right, 0.0f);
            for (std::size_t s = 0; s < 3; ++s)
                if (first[s] < 0 && lastWritten (c.strings[s].lines[0]) != 0.0f)
                {
                    first[s] = n;
                    firstForce[s] = lastWritten (c.strings[s].lines[0]);
                }
        }
        EXPECT_EQ (first[0], 1); // force flows from the second sample
        EXPECT_EQ (first[1], 1 + k.delays[1]);
        EXPECT_EQ (first[2], 1 + k.delays[2]);
        EXPECT_EQ (firstForce[1], firstForce[0]); // the same force, only late
        EXPECT_EQ (firstForce[2], firstForce[0]);
    }
}

// The wave a string takes toward its nut: with no nut lag exactly the wave toward its bridge (its
// sign of zero too); with one, the ring's injection that much earlier, read between two slots,
// and weighted like the wave toward the bridge. The polarisation line reads string 0's ring alike,
// with its own lag and its share of the hammer's wave.
TEST (StringUpdate, WaveTowardTheNutIsReadLaterFromTheRing)
{
    struct Case
    {
        int lag;
        float fraction;
        float expected; // ring slots, newest first: 0 (this sample), -0, 4, 8; weight 0.5, strike delay 1
    };
    const Case cases[] = {
        { 0, 0.0f, -0.0f },            // the wave toward the bridge: slot 1 back, -0 x 0.5
        { 0, 0.5f, (0.0f + 0.5f * 4.0f) * 0.5f },
        { 1, 0.25f, (4.0f + 0.25f * 4.0f) * 0.5f },
        { 1, 0.0f, 2.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lag " << c.lag << ", fraction " << c.fraction);
        StringCourse course;
        course.impedance = 1.0;
        course.hammerWeight = { 0.5f, 1.0f, 1.0f };
        course.hammerWeightSum = 2.5f;
        course.strikeDelay = { 1, 0, 0 };
        course.ringIndex = 3; // the next sample writes slot 4
        course.injectionRing[0][3] = -0.0f;
        course.injectionRing[0][2] = 4.0f;
        course.injectionRing[0][1] = 8.0f;
        course.strings[0].nutLag = c.lag;
        course.strings[0].nutFraction = c.fraction;
        const float none[1] { 0.0f };
        float excitation[1] {}, towardNut[1] {};
        course.strikeStep (1, none, none, excitation, towardNut);
        EXPECT_EQ (course.injectionRing[0][4], 0.0f);
        EXPECT_TRUE (std::signbit (excitation[0]));
        EXPECT_EQ (towardNut[0], c.expected);
        EXPECT_EQ (std::signbit (towardNut[0]), std::signbit (c.expected));

        // The polarisation line: half the hammer's wave, from slot 4 (this sample's) back.
        course.polarisationLine.nutLag = c.lag;
        course.polarisationLine.nutFraction = c.fraction;
        const float fromRing[] { 0.0f, -0.0f, 4.0f, 8.0f };
        const float near = fromRing[c.lag], far = fromRing[c.lag + 1];
        const float polarisation = c.lag == 0 && c.fraction == 0.0f ? 0.5f * 0.0f : 0.5f * near + c.fraction * (0.5f * far - 0.5f * near);
        EXPECT_EQ (course.polarisationNutward (0.0f), polarisation);
    }
}

// A strike delay with a fraction: one unit of the hammer's wave, taken in the sample before the
// last (so at -1, the next sample being 1), reaches string 1 its strike delay later toward the
// bridge and its strike delay and nut lag later toward the nut, read between the two samples it
// falls between. Delay 3.25: 0.75 of it at sample 2, 0.25 at sample 3; with a nut lag of 1.5 more
// (4.75), 0.25 at sample 3 and 0.75 at sample 4; with a strike fraction of 0.75 and a nut lag of
// 0.5 more (4.25 toward the nut, where the fractions carry a sample), 0.75 at 3 and 0.25 at 4.
TEST (StringUpdate, StrikeDelayWithAFractionReadsBetweenTwoSlots)
{
    struct Case
    {
        float strikeFraction;
        int nutLag;
        float nutFraction;
        std::array<float, 6> bridgeward, nutward; // samples 1 to 6
    };
    const Case cases[] = {
        { 0.25f, 1, 0.5f, { 0.0f, 0.75f, 0.25f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.25f, 0.75f, 0.0f, 0.0f } },
        { 0.75f, 0, 0.5f, { 0.0f, 0.25f, 0.75f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.75f, 0.25f, 0.0f, 0.0f } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "strike fraction " << c.strikeFraction << ", nut lag " << c.nutLag << " + " << c.nutFraction);
        StringCourse course;
        course.impedance = 1.0;
        course.hammerWeight = { 1.0f, 1.0f, 1.0f };
        course.hammerWeightSum = 3.0f;
        course.strikeDelay = { 0, 3, 0 };
        course.strikeFraction = { 0.0f, c.strikeFraction, 0.0f };
        course.strings[1].nutLag = c.nutLag;
        course.strings[1].nutFraction = c.nutFraction;
        course.ringIndex = 10;
        course.injectionRing[1][9] = 1.0f; // slot 11 is written next
        const float none[2] { 0.0f, 0.0f };
        for (std::size_t t = 0; t < c.bridgeward.size(); ++t)
        {
            float excitation[2] {}, towardNut[2] {};
            course.strikeStep (2, none, none, excitation, towardNut);
            EXPECT_FLOAT_EQ (excitation[1], c.bridgeward[t]) << "sample " << t + 1;
            EXPECT_FLOAT_EQ (towardNut[1], c.nutward[t]) << "sample " << t + 1;
        }
    }
}
