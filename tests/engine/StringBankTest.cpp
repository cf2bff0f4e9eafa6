#include "CourseDifference.h"
#include "SameBits.h"
#include "EngineFixture.h"
#include "StringBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using velmora::SantoorEngine;
using velmora::SimdLevel;
using velmora::StringBank;
using velmora::StringCourse;
using velmora::StringWaveguide;

namespace
{
using Courses = decltype (SantoorEngine::courses);

using velmora::test::Difference;
using velmora::test::sameBits;

std::string firstDifference (const Courses& a, const Courses& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        Difference d;
        d.course (a[i], b[i]);
        if (! d.text.empty())
            return "course " + std::to_string (i) + ": " + d.text;
    }
    return {};
}

// Runs `numSamples` internal samples both ways: tickStrings on the engine's own courses, the bank
// on `bankCourses`. Returns the first difference in output or state, empty when there is none.
std::string renderBothWays (SantoorEngine& engine, Courses& bankCourses, StringBank& bank, SimdLevel level, int numSamples)
{
    const float drive = engine.currentParams.resonance * 0.4f;
    std::vector<float> left (static_cast<std::size_t> (numSamples)), right (left.size());
    std::vector<float> bankLeft (left.size(), 99.0f), bankRight (left.size(), 99.0f);
    for (std::size_t t = 0; t < left.size(); ++t)
        engine.tickStrings (left[t], right[t], drive);
    bank.render (bankCourses.data(), engine.stringSet.count, engine.bridgeCoupling, drive, bankLeft.data(), bankRight.data(), numSamples, level);

    for (const auto& d : { velmora::test::firstDifference (left, bankLeft, "left sample"),
                           velmora::test::firstDifference (right, bankRight, "right sample") })
        if (! d.empty())
            return d;
    return firstDifference (engine.courses, bankCourses);
}

float uniform (std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float> (lo, hi) (rng);
}

void fillRandom (std::vector<float>& values, std::mt19937& rng, float size)
{
    for (float& x : values)
        x = uniform (rng, -size, size);
}

// A waveguide with a cascade of its own: any count of stable sections with sound in them.
void scrambleSections (StringWaveguide& s, std::mt19937& rng)
{
    s.sectionCount = static_cast<int> (rng() % 17);
    for (auto& d : s.sections)
    {
        const float r = uniform (rng, 0.2f, 0.95f);
        d.a1 = -2.0f * r * std::cos (uniform (rng, 0.1f, 3.0f));
        d.a2 = r * r;
        d.x1 = uniform (rng, -0.1f, 0.1f);
        d.x2 = uniform (rng, -0.1f, 0.1f);
        d.y1 = uniform (rng, -0.1f, 0.1f);
        d.y2 = uniform (rng, -0.1f, 0.1f);
    }
}

// An engine in a state drawn from `seed`: played for a while, then disturbed so that struck,
// sympathetic, inactive, damped, bent, mid-contact and oddly filtered courses all turn up.
std::unique_ptr<SantoorEngine> randomScene (unsigned seed)
{
    std::mt19937 rng (seed);
    velmora::EngineParams p;
    p.thaat = static_cast<int> (rng() % 11);
    p.resonance = rng() % 4 == 0 ? 0.0f : uniform (rng, 0.0f, 1.0f);
    p.decay = uniform (rng, 0.2f, 2.0f);
    p.spread = uniform (rng, 0.0f, 2.0f);
    p.variation = uniform (rng, 0.0f, 1.0f);
    p.strike = uniform (rng, 0.05f, 0.2f);
    p.damping = rng() % 2 == 0 ? 0.0f : uniform (rng, 0.0f, 1.0f);
    p.bend_range = uniform (rng, 0.0f, 12.0f);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    auto engine = velmora::test::preparedEngine (rates[rng() % 3], p);
    SantoorEngine& e = *engine;

    std::vector<float> left (32), right (32);
    const int strokes = static_cast<int> (rng() % 12);
    for (int i = 0; i < strokes; ++i)
    {
        e.strike (static_cast<int> (rng() % static_cast<unsigned> (e.stringSet.count)), uniform (rng, 0.05f, 1.0f));
        if (rng() % 3 == 0)
            e.bendTarget = uniform (rng, -1.0f, 1.0f);
        for (int calls = static_cast<int> (rng() % 40); calls > 0; --calls)
            e.render (left.data(), right.data(), 1 + static_cast<int> (rng() % 32));
    }
    // Some hammers still in contact.
    for (int i = static_cast<int> (rng() % 3); i > 0; --i)
    {
        e.strike (static_cast<int> (rng() % static_cast<unsigned> (e.stringSet.count)), uniform (rng, 0.05f, 1.0f));
        e.render (left.data(), right.data(), static_cast<int> (rng() % 8));
    }

    for (int i = 0; i < e.stringSet.count; ++i)
    {
        StringCourse& c = e.courses[static_cast<std::size_t> (i)];
        switch (rng() % 8)
        {
            case 0: c.active = ! c.active; break;
            case 1: c.struck = ! c.struck; break;
            case 2: c.reflection = uniform (rng, c.dampedReflection, 1.0f); c.reflectionTarget = uniform (rng, 0.8f, 1.0f); break;
            case 3:
                for (auto& ring : c.injectionRing)
                    for (float& x : ring)
                        x = uniform (rng, -1e-3f, 1e-3f);
                c.strikeDelay[1] = static_cast<int> (rng() % 128);
                c.strikeDelay[2] = static_cast<int> (rng() % 128);
                break;
            case 4:
                scrambleSections (c.strings[rng() % 3], rng);
                scrambleSections (c.polarisationLine, rng);
                scrambleSections (c.resonanceLine, rng);
                break;
            case 5:
                for (StringWaveguide* s : { &c.strings[0], &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine })
                {
                    for (auto& line : s->lines)
                        fillRandom (line.buffer, rng, 1e-3f);
                    s->split (4 + static_cast<int> (rng() % 400));
                }
                break;
            default: break;
        }
    }
    return engine;
}

class StringBankIdentity : public testing::TestWithParam<SimdLevel>
{
protected:
    void SetUp() override
    {
        if (velmora::usableSimdLevel (GetParam()) != GetParam())
            GTEST_SKIP() << velmora::simdLevelName (GetParam()) << " is not available on this machine";
    }

    const SimdLevel level = GetParam();
    std::unique_ptr<StringBank> owned = std::make_unique<StringBank>();
    StringBank& bank = *owned;
};

std::string levelName (const testing::TestParamInfo<SimdLevel>& info)
{
    const char* names[] = { "Sse2", "Avx2", "Avx512" };
    return names[static_cast<int> (info.param)];
}
} // namespace

TEST_P (StringBankIdentity, MatchesTheScalarUpdateInRandomScenes)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        auto engine = randomScene (seed);
        Courses bankCourses = engine->courses;
        std::mt19937 rng (seed * 7919u);
        for (int call = 0; call < 6; ++call)
        {
            const int n = 1 + static_cast<int> (rng() % 80);
            const std::string difference = renderBothWays (*engine, bankCourses, bank, level, n);
            ASSERT_EQ (difference, "") << "seed " << seed << ", call " << call << " of " << n << " samples";
        }
    }
}

TEST_P (StringBankIdentity, MatchesTheScalarUpdateWithEveryCourseStruck)
{
    velmora::EngineParams p;
    p.thaat = 10;
    p.resonance = 1.0f;
    p.decay = 2.0f;
    p.spread = 2.0f;
    auto engine = velmora::test::preparedEngine (48000.0, p);
    for (int i = 0; i < engine->stringSet.count; ++i)
        engine->strike (i, 0.3f + 0.015f * static_cast<float> (i));
    ASSERT_EQ (engine->stringSet.count, 44);

    std::vector<float> left (32), right (32);
    engine->render (left.data(), right.data(), 32);
    Courses bankCourses = engine->courses;
    for (int call = 0; call < 40; ++call)
        ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, 64), "") << "call " << call;
}

TEST_P (StringBankIdentity, WithoutActiveCoursesWritesSilence)
{
    auto engine = velmora::test::preparedEngine();
    float left[5] = { 1, 2, 3, 4, 5 }, right[5] = { 1, 2, 3, 4, 5 };
    bank.render (engine->courses.data(), engine->stringSet.count, 0.5f, 0.2f, left, right, 5, level);
    for (int t = 0; t < 5; ++t)
    {
        EXPECT_TRUE (sameBits (left[t], 0.0f));
        EXPECT_TRUE (sameBits (right[t], 0.0f));
    }
}

TEST_P (StringBankIdentity, NoSamplesTouchNothing)
{
    auto engine = velmora::test::preparedEngine();
    engine->strike (3, 0.8f);
    const Courses before = engine->courses;
    float left = 7.0f, right = 7.0f;
    bank.render (engine->courses.data(), engine->stringSet.count, 0.5f, 0.2f, &left, &right, 0, level);
    EXPECT_EQ (left, 7.0f);
    EXPECT_EQ (firstDifference (before, engine->courses), "");
}

// A course whose hammer is away takes the same excitation all call long only when every ring
// slot its strings read holds the injection of no force; slots that the call overwrites before
// reading them, or never reaches, may hold anything.
TEST_P (StringBankIdentity, UsesRingSlotsExactlyAsTheScalarUpdateReadsThem)
{
    struct Case
    {
        const char* what;
        int offset; // slot ringIndex + offset gets a stray force
        std::array<std::int32_t, 3> delays;
        std::array<float, 3> fractions;
    };
    const Case cases[] = {
        { "a slot overwritten before it is read", 3, { 0, 9, 3 }, {} },
        { "a slot read before it is overwritten", -2, { 0, 9, 3 }, {} },
        { "the slot read at the first sample", -8, { 0, 9, 3 }, {} },
        { "a slot the call never reaches", 60, { 0, 9, 3 }, {} },
        // Between two slots a string reads one slot further back: the slot the last sample of a
        // short call reads first is one the call never writes.
        { "the nearer slot of the last sample", -4, { 0, 20, 20 }, { 0.0f, 0.5f, 0.5f } },
        { "the farther slot of the first sample", -21, { 0, 20, 20 }, { 0.0f, 0.5f, 0.5f } },
    };
    for (const Case& k : cases)
    {
        auto engine = velmora::test::preparedEngine();
        engine->strike (5, 0.9f);
        std::vector<float> left (32), right (32);
        for (int call = 0; call < 20; ++call)
            engine->render (left.data(), right.data(), 32);
        StringCourse& c = engine->courses[5];
        ASSERT_EQ (c.hammer.contactSamplesLeft, 0);
        c.strikeDelay = k.delays;
        c.strikeFraction = k.fractions;
        for (auto& ring : c.injectionRing)
            ring[static_cast<std::size_t> ((c.ringIndex + k.offset) & 127)] = 1e-3f;

        Courses bankCourses = engine->courses;
        EXPECT_EQ (renderBothWays (*engine, bankCourses, bank, level, 16), "") << k.what;
        EXPECT_EQ (renderBothWays (*engine, bankCourses, bank, level, 40), "") << k.what;
    }
}

// A nut-side line shorter than a block of samples reads back, within the block, what the block
// writes; one whose delay is nearly its whole length has a later sample of the block write again
// the position an earlier one reads. Every pair of delays of the two nut-side lines, on struck
// courses past their hammers' contact, must still give the scalar update's bits.
TEST_P (StringBankIdentity, MatchesTheScalarUpdateWithNutSideLinesOfAnyDelay)
{
    struct Case
    {
        int toNut;   // delay of line 0; below 0, the line's length less that many
        int fromNut; // delay of line 1, alike
    };
    const Case cases[] = { { 1, 1 }, { 1, 7 }, { 2, 5 }, { 3, 3 }, { 4, 9 }, { 6, 2 }, { 7, 7 }, { 9, 1 },
                           { 2, -8 }, { -9, 3 }, { -7, -7 }, { -1, 5 }, { 5, -3 }, { 3, -2 } };
    velmora::EngineParams p;
    p.thaat = 10;
    p.resonance = 1.0f;
    for (const Case& k : cases)
    {
        auto engine = velmora::test::preparedEngine (48000.0, p);
        ASSERT_EQ (engine->stringSet.count, 44);
        for (int i = 20; i < 44; ++i)
            engine->strike (i, 0.9f);
        std::vector<float> left (32), right (32);
        for (int call = 0; call < 20; ++call)
            engine->render (left.data(), right.data(), 32);

        std::mt19937 rng (static_cast<unsigned> (100 * k.toNut + k.fromNut + 1000));
        for (int i = 20; i < 44; ++i)
        {
            StringCourse& c = engine->courses[static_cast<std::size_t> (i)];
            ASSERT_EQ (c.hammer.contactSamplesLeft, 0);
            for (StringWaveguide* w : { &c.strings[0], &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine })
            {
                for (const int line : { 0, 1 })
                {
                    velmora::DelayLine& d = w->lines[static_cast<std::size_t> (line)];
                    const int delay = line == 0 ? k.toNut : k.fromNut;
                    d.delay = delay > 0 ? delay : d.mask + 1 + delay;
                    fillRandom (d.buffer, rng, 1e-2f);
                }
                w->changed();
            }
        }

        Courses bankCourses = engine->courses;
        for (const int n : { 64, 37, 64 })
            ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, n), "")
                << "nut-side delays " << k.toNut << " and " << k.fromNut << ", " << n << " samples";
    }
}

// Where each course's resonance and polarisation lines run, found from the waveguides alone: a
// line whose bridge-side delay is shorter than the shortest of the strings' (and than a run of 32
// samples) runs sample by sample, in the alone rows; the others run in the lanes.
std::vector<bool> shortLines (const Courses& courses, int count)
{
    int limit = 32;
    for (int i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (courses[static_cast<std::size_t> (i)].active && (k == 0 || courses[static_cast<std::size_t> (i)].struck))
                limit = std::min (limit, courses[static_cast<std::size_t> (i)].strings[k].lines[2].delay);
    std::vector<bool> result;
    for (int i = 0; i < count; ++i)
        for (const StringWaveguide* line : { &courses[static_cast<std::size_t> (i)].resonanceLine, &courses[static_cast<std::size_t> (i)].polarisationLine })
            result.push_back (line->lines[2].delay < limit);
    return result;
}

// An engine at `rate` with every course of the chromatic set struck, each a little harder than the
// one below, 32 samples into the strokes.
std::unique_ptr<SantoorEngine> everyCourseStruck (double rate)
{
    velmora::EngineParams p;
    p.thaat = 10;
    p.resonance = 1.0f;
    p.decay = 2.0f;
    auto engine = velmora::test::preparedEngine (rate, p);
    for (int i = 0; i < engine->stringSet.count; ++i)
        engine->strike (i, 0.4f + 0.01f * static_cast<float> (i));
    std::vector<float> left (32), right (32);
    engine->render (left.data(), right.data(), 32);
    return engine;
}

// The bank keeps the chains of the lines too short for the run in rows of their own between calls,
// and their lanes in the wave groups are only run over meanwhile. When another course's strings
// are retuned, the runs get shorter or longer and lines move between the lanes and those rows
// without being touched themselves: they go on from their own state either way.
TEST_P (StringBankIdentity, MovesUntouchedLinesBetweenLanesAndAloneRowsAsTheRunsChange)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        auto engine = everyCourseStruck (rate);
        const int count = engine->stringSet.count;
        Courses bankCourses = engine->courses;

        std::mt19937 rng (static_cast<unsigned> (rate));
        int intoLanes = 0;
        int intoRows = 0;
        int slot = 0;
        for (int call = 0; call < 48; ++call)
        {
            // One course's strings to a loop of 8 to 90 samples, then back to their own loops, the
            // same on both sides.
            if (call % 2 == 0)
                slot = static_cast<int> (rng() % static_cast<unsigned> (count));
            const int loop = 8 + static_cast<int> (rng() % 83);
            const std::vector<bool> before = shortLines (bankCourses, count);
            for (Courses* side : { &engine->courses, &bankCourses })
            {
                StringCourse& c = (*side)[static_cast<std::size_t> (slot)];
                for (std::size_t k = 0; k < 3; ++k)
                    c.strings[k].split (call % 2 == 0 ? loop : c.designs[k].loopDelay);
            }
            const std::vector<bool> after = shortLines (bankCourses, count);
            for (std::size_t l = 0; l < after.size(); ++l)
                if (static_cast<int> (l) / 2 != slot && before[l] != after[l])
                    ++(after[l] ? intoRows : intoLanes);

            ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, 64), "") << rate << " Hz, call " << call;
        }
        // The retunes did move untouched lines both ways.
        EXPECT_GT (intoLanes, 0) << rate << " Hz";
        EXPECT_GT (intoRows, 0) << rate << " Hz";
    }
}

// A line too short for the run runs its chain along stretches no longer than its way back from the
// bridge (line 3): a longer one would read line 3 where an earlier sample of the same stretch has
// yet to write. A new split may leave a line's way to the bridge (line 2) as it is and take a
// sample from its way back alone; the stretches must shorten with it.
TEST_P (StringBankIdentity, ShortensTheAloneStretchesWhenOnlyTheWayBackShortens)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        int shortenedAlone = 0;
        auto engine = everyCourseStruck (rate);
        const int count = engine->stringSet.count;
        Courses bankCourses = engine->courses;
        ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, 64), "") << rate << " Hz, before the new loops";

        // Per resonance line, a loop (or 0: none found) that moves its line 2 and splits as one
        // sample less does but for a line 3 one sample longer.
        std::vector<int> loops (static_cast<std::size_t> (count), 0);
        for (std::size_t i = 0; i < loops.size(); ++i)
        {
            const StringWaveguide& line = bankCourses[i].resonanceLine;
            for (int n = bankCourses[i].resonanceDesign.loopDelay - 2; n > 8 && loops[i] == 0; --n)
            {
                StringWaveguide longer = line, shorter = line;
                longer.split (n);
                shorter.split (n - 1);
                const auto& a = longer.lines;
                const auto& b = shorter.lines;
                if (a[2].delay != line.lines[2].delay && a[0].delay == b[0].delay && a[1].delay == b[1].delay
                    && a[2].delay == b[2].delay && a[3].delay == b[3].delay + 1)
                    loops[i] = n;
            }
        }

        for (const int less : { 0, 1 })
        {
            for (Courses* side : { &engine->courses, &bankCourses })
                for (std::size_t i = 0; i < loops.size(); ++i)
                    if (loops[i] > 0)
                        (*side)[i].resonanceLine.split (loops[i] - less);
            const std::vector<bool> alone = shortLines (bankCourses, count);
            for (std::size_t i = 0; i < loops.size(); ++i)
                if (less == 1 && loops[i] > 0 && alone[2 * i])
                    ++shortenedAlone;
            for (const int n : { 64, 37, 64 })
                ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, n), "")
                    << rate << " Hz, " << (less == 0 ? "new loops" : "line 3 a sample shorter") << ", " << n << " samples";
        }
        // Lines in the alone rows did lose a sample of line 3 alone.
        EXPECT_GT (shortenedAlone, 0) << rate << " Hz";
    }
}

// One course changed between two calls while the bank keeps its lanes: the change reaches the
// next call, at every rate, whether the course's lines run in the lanes or alone. The twin engine
// runs the scalar update on the same changes; both must agree in every bit of output and state on
// every call after the change.
TEST_P (StringBankIdentity, TakesAChangeToOneCourseBetweenCallsAtEveryRate)
{
    enum Change
    {
        kBendAll,       // every line of the course split anew, tuning coefficients with it
        kBendResonance, // its resonance line alone split anew: the shortest line, often alone
        kBendOneString, // one string shortened by a whole sample, its coefficient unchanged
        kRestrike,      // a new stroke on the ringing course
        kDamp,          // the damping target lowered
        kSilence,       // its strings cleared while it stays simulated
    };
    const struct
    {
        Change change;
        const char* what;
    } cases[] = { { kBendAll, "bend of every line" }, { kBendResonance, "bend of the resonance line" },
                  { kBendOneString, "one string a sample shorter" }, { kRestrike, "stroke" },
                  { kDamp, "damping" }, { kSilence, "silenced strings" } };

    int shortLinesBent = 0;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& k : cases)
        {
            velmora::EngineParams p;
            p.thaat = 10;
            p.resonance = 1.0f;
            auto scalar = velmora::test::preparedEngine (rate, p);
            auto banked = velmora::test::preparedEngine (rate, p);
            banked->setSimdLevel (level);
            const int count = scalar->stringSet.count;
            const int slot = count - 1; // the highest course: the shortest lines
            for (SantoorEngine* e : { scalar.get(), banked.get() })
                for (const int i : { 3, 17, 30, count - 2, slot })
                    e->strike (i, 0.8f);

            const float drive = p.resonance * 0.4f;
            std::vector<float> left (64), right (64), bankLeft (64), bankRight (64);
            const auto call = [&] (int n)
            {
                std::fill (left.begin(), left.end(), 0.0f);
                std::fill (right.begin(), right.end(), 0.0f);
                for (int t = 0; t < n; ++t)
                    scalar->tickStrings (left[static_cast<std::size_t> (t)], right[static_cast<std::size_t> (t)], drive);
                banked->renderStrings (bankLeft.data(), bankRight.data(), n, drive);
                for (std::size_t t = 0; t < static_cast<std::size_t> (n); ++t)
                    if (! sameBits (left[t], bankLeft[t]) || ! sameBits (right[t], bankRight[t]))
                        return "sample " + std::to_string (t);
                return firstDifference (scalar->courses, banked->courses);
            };
            // Past the hammers' contact: the lanes stay, the rings rest.
            for (int c = 0; c < 12; ++c)
                ASSERT_EQ (call (64), "") << rate << " Hz, " << k.what << ", before the change, call " << c;

            const bool resonanceShort = shortLines (banked->courses, count)[2 * static_cast<std::size_t> (slot)];
            for (int round = 0; round < 3; ++round)
            {
                for (SantoorEngine* e : { scalar.get(), banked.get() })
                {
                    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
                    const int shift = round - 1 == 0 ? 2 : round - 1;
                    switch (k.change)
                    {
                        case kBendAll:
                            for (std::size_t s = 0; s < 3; ++s)
                            {
                                c.strings[s].split (c.designs[s].loopDelay + shift);
                                c.strings[s].tuning.a1 = 0.1f * static_cast<float> (round + 1);
                            }
                            c.polarisationLine.split (c.polarisationDesign.loopDelay + shift);
                            c.polarisationLine.tuning.a1 = -0.2f;
                            c.polarisationLine.tuning.a2 = 0.02f;
                            [[fallthrough]];
                        case kBendResonance:
                            c.resonanceLine.split (c.resonanceDesign.loopDelay + shift);
                            c.resonanceLine.tuning.a2 = 0.03f - 0.01f * static_cast<float> (round);
                            break;
                        case kBendOneString: c.strings[1].split (c.designs[1].loopDelay - 1 - round); break;
                        case kRestrike: e->strike (slot, 0.3f + 0.2f * static_cast<float> (round)); break;
                        case kDamp: c.reflectionTarget = 0.9f - 0.05f * static_cast<float> (round); break;
                        case kSilence: c.clearStrings(); break;
                    }
                }
                if (resonanceShort && (k.change == kBendAll || k.change == kBendResonance))
                    ++shortLinesBent;
                for (const int n : { 64, 1, 37 })
                    ASSERT_EQ (call (n), "") << rate << " Hz, " << k.what << " " << round << ", a call of " << n;
            }
        }
    // Some of the bent resonance lines ran alone.
    EXPECT_GT (shortLinesBent, 0);
}

// A NaN in one course must travel exactly as the scalar update carries it: through the clamp of
// the coupling weight, into the bridge sum and every coupled course, past the peak.
TEST_P (StringBankIdentity, CarriesANaNAsTheScalarUpdateDoes)
{
    for (const int poison : { 0, 1, 2 })
    {
        auto engine = velmora::test::preparedEngine();
        for (int i = 0; i < 6; ++i)
            engine->strike (i * 3, 0.7f);
        std::vector<float> left (32), right (32);
        engine->render (left.data(), right.data(), 32);
        StringCourse& c = engine->courses[6];
        const float nan = std::numeric_limits<float>::quiet_NaN();
        if (poison == 0)
            c.reflection = nan;
        else if (poison == 1)
            c.peak = nan;
        else
            c.strings[0].lines[2].buffer.assign (c.strings[0].lines[2].buffer.size(), nan);

        Courses bankCourses = engine->courses;
        std::vector<float> l (16), r (16), bl (16), br (16);
        const float drive = engine->currentParams.resonance * 0.4f;
        for (std::size_t t = 0; t < l.size(); ++t)
            engine->tickStrings (l[t], r[t], drive);
        bank.render (bankCourses.data(), engine->stringSet.count, engine->bridgeCoupling, drive, bl.data(), br.data(), 16, level);
        for (std::size_t t = 0; t < l.size(); ++t)
        {
            EXPECT_EQ (std::isnan (l[t]), std::isnan (bl[t])) << poison << " sample " << t;
            if (! std::isnan (l[t]))
            {
                EXPECT_TRUE (sameBits (l[t], bl[t])) << poison << " sample " << t;
            }
        }
        for (std::size_t i = 0; i < 44; ++i)
        {
            EXPECT_EQ (std::isnan (engine->courses[i].peak), std::isnan (bankCourses[i].peak)) << poison << " course " << i;
            EXPECT_EQ (std::isnan (engine->courses[i].couplingWeight), std::isnan (bankCourses[i].couplingWeight)) << poison << " course " << i;
        }
    }
}

namespace
{
// The same change made to two engines outside their string stages, drawn once from `rng`.
class OutsideChange
{
public:
    enum Kind
    {
        kNothing,
        kStrike,      // a hammer stroke: contact, rings, the strike point's split
        kRetune,      // a bend or glide: new splits and tuning coefficients
        kRebuild,     // a string-set rebuild: new designs, possibly other section counts
        kRelease,     // a quiet course let go: cleared and no longer simulated
        kSympathy,    // a resting course starts listening at the bridge
        kReset,       // the whole model silenced
        kScalarSteps, // a stretch on the reference path: the scalar update runs the strings
        kStrokeOffBank, // a stroke and its whole hammer contact on the reference path
        kOtherLevel,  // one call at another vector level
        kKinds
    };

    OutsideChange (std::mt19937& rng, const SantoorEngine& e)
    {
        const int roll = static_cast<int> (rng() % 20);
        kind = roll < kKinds ? static_cast<Kind> (roll) : roll < 14 ? kRetune : kNothing;
        // Mostly a course in play.
        for (int tries = 0; tries < 8; ++tries)
        {
            slot = static_cast<int> (rng() % static_cast<unsigned> (e.stringSet.count));
            if (e.courses[static_cast<std::size_t> (slot)].active)
                break;
        }
        amount = uniform (rng, 0.05f, 1.0f);
        shift = static_cast<int> (rng() % 7) - 3;
        samples = 1 + static_cast<int> (rng() % 70);
        params = e.currentParams;
        params.decay = uniform (rng, 0.2f, 2.0f);
        params.spread = uniform (rng, 0.0f, 2.0f);
        if (rng() % 3 == 0)
            params.thaat = static_cast<int> (rng() % 11);
        level = static_cast<SimdLevel> (rng() % 3);
    }

    void applyTo (SantoorEngine& e) const
    {
        StringCourse& c = e.courses[static_cast<std::size_t> (slot)];
        switch (kind)
        {
            case kStrike:
            case kStrokeOffBank: e.strike (slot, amount); break;
            case kRetune:
                for (std::size_t k = 0; k < 3; ++k)
                    retune (c.strings[k], c.designs[k].loopDelay);
                retune (c.resonanceLine, c.resonanceDesign.loopDelay);
                retune (c.polarisationLine, c.polarisationDesign.loopDelay);
                break;
            case kRebuild:
                e.currentParams = params;
                e.buildStringSet (params);
                break;
            case kRelease:
                c.active = false;
                c.struck = false;
                c.clearStrings();
                break;
            case kSympathy:
                if (! c.active)
                {
                    c.active = true;
                    c.struck = false;
                }
                break;
            case kReset: e.reset(); break;
            default: break;
        }
    }

    // A bend as the render loop makes it: the loop split anew, the fraction in the tuning allpass.
    void retune (StringWaveguide& s, int loopDelay) const
    {
        s.split (std::max (velmora::kShortestLoop, loopDelay + shift));
        s.tuning.a1 = 0.5f * amount - 0.25f;
        s.tuning.a2 = 0.05f - 0.1f * amount;
    }

    Kind kind;
    int slot = 0;
    float amount;
    int shift;
    int samples;
    velmora::EngineParams params;
    SimdLevel level;
};

// A twin of every engine is played through the engine's own string stage, whose lanes stay from
// call to call, and the other through the scalar update; between calls both take the same change.
std::string playTwins (unsigned seed, SimdLevel level)
{
    std::mt19937 rng (seed);
    velmora::EngineParams p;
    p.thaat = static_cast<int> (rng() % 11);
    p.resonance = rng() % 4 == 0 ? 0.0f : uniform (rng, 0.2f, 1.0f);
    p.spread = uniform (rng, 0.0f, 2.0f);
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const double rate = rates[seed % 4];
    auto scalar = velmora::test::preparedEngine (rate, p);
    auto banked = velmora::test::preparedEngine (rate, p);
    for (int i = static_cast<int> (rng() % 8); i >= 0; --i)
    {
        const int slot = static_cast<int> (rng() % static_cast<unsigned> (scalar->stringSet.count));
        scalar->strike (slot, 0.7f);
        banked->strike (slot, 0.7f);
    }

    std::vector<float> left (64), right (64), bankLeft (64), bankRight (64);
    for (int call = 0; call < 250; ++call)
    {
        const OutsideChange change (rng, *scalar);
        change.applyTo (*scalar);
        change.applyTo (*banked);
        const float drive = scalar->currentParams.resonance * 0.4f;
        // A stroke off the bank ends within a turn of its rings: their last slots still hold its force.
        const auto& hammer = scalar->courses[static_cast<std::size_t> (change.slot)].hammer;
        const bool offBank = change.kind == OutsideChange::kStrokeOffBank;
        const int scalarSteps = change.kind == OutsideChange::kScalarSteps || offBank ? change.samples : 0;
        for (int t = 0; t < scalarSteps || (offBank && hammer.contactSamplesLeft > 0); ++t)
        {
            scalar->tickStrings (left[0], right[0], drive);
            banked->tickStrings (bankLeft[0], bankRight[0], drive);
        }

        const int n = 1 + static_cast<int> (rng() % 64);
        banked->setSimdLevel (change.kind == OutsideChange::kOtherLevel ? change.level : level);
        for (int t = 0; t < n; ++t)
        {
            left[static_cast<std::size_t> (t)] = right[static_cast<std::size_t> (t)] = 0.0f;
            scalar->tickStrings (left[static_cast<std::size_t> (t)], right[static_cast<std::size_t> (t)], drive);
        }
        banked->renderStrings (bankLeft.data(), bankRight.data(), n, drive);

        const std::string where = "call " + std::to_string (call) + " after change " + std::to_string (change.kind);
        for (std::size_t t = 0; t < static_cast<std::size_t> (n); ++t)
            if (! sameBits (left[t], bankLeft[t]) || ! sameBits (right[t], bankRight[t]))
                return where + ", sample " + std::to_string (t);
        const std::string difference = firstDifference (scalar->courses, banked->courses);
        if (! difference.empty())
            return where + ": " + difference;
    }
    return {};
}
} // namespace

// The lanes the bank keeps between calls never hide a change made to the strings outside it.
TEST_P (StringBankIdentity, KeepsItsLanesOnlyWhileNothingOutsideChangesThem)
{
    for (unsigned seed = 1; seed <= 4; ++seed)
        ASSERT_EQ (playTwins (seed, level), "") << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P (Levels, StringBankIdentity, testing::Values (SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512), levelName);

// The engine's choice of kernel per call: never above the level asked for or the processor's, the
// widest lanes for a full chromatic set all struck, eight-lane vectors for a handful of courses.
TEST (StringBankLevel, FitsTheLanesInUseWithinTheLevelAskedFor)
{
    velmora::EngineParams p;
    p.thaat = 10;
    p.resonance = 0.0f;
    auto engine = velmora::test::preparedEngine (48000.0, p);
    ASSERT_EQ (engine->stringSet.count, 44);
    const auto fitting = [&engine] (SimdLevel asked) { return StringBank::fittingLevel (engine->courses.data(), engine->stringSet.count, asked); };

    for (int i = 0; i < 3; ++i)
        engine->strike (i * 7, 0.8f);
    for (const SimdLevel asked : { SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512 })
        EXPECT_LE (static_cast<int> (fitting (asked)), static_cast<int> (velmora::usableSimdLevel (asked)));
    EXPECT_EQ (fitting (SimdLevel::Avx512), velmora::usableSimdLevel (SimdLevel::Avx2));

    for (int i = 0; i < 44; ++i)
        engine->strike (i, 0.8f);
    EXPECT_EQ (fitting (SimdLevel::Avx512), velmora::usableSimdLevel (SimdLevel::Avx512));
    EXPECT_EQ (fitting (SimdLevel::Sse2), SimdLevel::Sse2);
}

// A polarisation line short enough to run alone takes its course's injection sample by sample
// while the course is busy (its hammer in contact, its rings still moving), and the course's rest
// values once it is not; against the scalar update at several rates, in calls of many lengths.
TEST_P (StringBankIdentity, FeedsAPolarisationLineRunningAloneFromItsHammerWhileTheCourseIsBusy)
{
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        velmora::EngineParams p;
        p.thaat = 10;
        p.resonance = 1.0f;
        auto engine = velmora::test::preparedEngine (rate, p);
        ASSERT_EQ (engine->stringSet.count, 44);
        const std::size_t struck[] = { 3, 17, 30 };
        for (const std::size_t i : struck)
        {
            engine->strike (static_cast<int> (i), 0.9f);
            engine->courses[i].polarisationLine.split (6 + static_cast<int> (i % 3));
        }
        Courses bankCourses = engine->courses;
        const std::vector<bool> alone = shortLines (bankCourses, engine->stringSet.count);
        for (const std::size_t i : struck)
            ASSERT_TRUE (alone[2 * i + 1]) << rate << " Hz, course " << i;

        std::mt19937 rng (static_cast<unsigned> (rate));
        int inContact = 0;
        int afterContact = 0;
        for (int call = 0; call < 400; ++call)
        {
            const bool contact = bankCourses[struck[0]].hammer.contactSamplesLeft >= 1;
            inContact += contact ? 1 : 0;
            afterContact += contact ? 0 : 1;
            const int n = 1 + static_cast<int> (rng() % 48);
            ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, n), "") << rate << " Hz, call " << call << " of " << n << " samples";
        }
        EXPECT_GT (inContact, 2) << rate << " Hz";
        EXPECT_GT (afterContact, 100) << rate << " Hz";
    }
}

// A string whose wave toward the nut at rest is -0 (here a hammer weighted the other way) keeps its
// nut side running: line 0 takes -0 + x there, which differs from the +0 + x of a skipped and
// refilled nut side where x is -0, as silent strings' waves often are.
TEST_P (StringBankIdentity, KeepsTheNutSideOfAStringThatTakesNegativeZeroTowardItsNut)
{
    velmora::EngineParams p;
    p.resonance = 1.0f;
    auto engine = velmora::test::preparedEngine (48000.0, p);
    for (int i = 0; i < engine->stringSet.count; ++i)
    {
        StringCourse& c = engine->courses[static_cast<std::size_t> (i)];
        c.active = true;
        c.struck = false;
        c.hammerWeight[0] = -1.0f;
    }
    Courses bankCourses = engine->courses;
    for (int call = 0; call < 200; ++call)
        ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, 32), "") << "call " << call;
}

// A string whose wave toward the bridge at rest is -0 (its hammers weighed, in sum, the other way)
// while its wave toward the nut is +0 (a strike point between samples takes it from the ring) may
// skip its nut side but keeps line 2: the step gives x + -0 there, where a skipped and refilled
// line 2 holds x + +0. With +0 both ways line 2 is skipped too, and written out again when the
// wave toward the bridge turns to -0 while the nut side stays skipped; all against the scalar update,
// with sound and signed zeros in the lines and calls of many lengths.
TEST_P (StringBankIdentity, SkipsLine2OnlyForAStringThatTakesPositiveZeroBothWays)
{
    struct Case
    {
        double rate;
        float weightSum;      // for 200 calls
        float laterWeightSum; // for 100 more
    };
    const Case cases[] = { { 44100.0, -1.0f, -1.0f }, { 44100.0, 3.0f, 3.0f }, { 44100.0, 3.0f, -1.0f }, { 176400.0, 3.0f, 3.0f },
                           { 176400.0, 3.0f, -1.0f } };
    const int lengths[] = { 32, 37, 1, 64, 5, 128, 31 };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.rate << " Hz, hammer weights summing to " << k.weightSum << ", then " << k.laterWeightSum);
        velmora::EngineParams p;
        p.resonance = 1.0f;
        auto engine = velmora::test::preparedEngine (k.rate, p);
        std::mt19937 rng (static_cast<std::uint32_t> (k.rate) + static_cast<std::uint32_t> (k.weightSum + 10.0f));
        int between = 0;
        for (int i = 0; i < engine->stringSet.count; ++i)
        {
            StringCourse& c = engine->courses[static_cast<std::size_t> (i)];
            c.active = true;
            c.struck = false;
            c.hammerWeightSum = k.weightSum;
            c.hammerWeight[0] = 1.0f;
            for (auto& line : c.strings[0].lines)
            {
                fillRandom (line.buffer, rng, 0.05f);
                for (std::size_t n = rng() % 7; n < line.buffer.size(); n += 7)
                    line.buffer[n] = (rng() & 1) != 0 ? -0.0f : 0.0f;
            }
            c.strings[0].changed();
            between += c.strings[0].nutLag != 0 || c.strings[0].nutFraction != 0.0f ? 1 : 0;
        }
        ASSERT_GT (between, 10) << "strike points between samples";
        Courses bankCourses = engine->courses;
        for (int call = 0; call < 300; ++call)
        {
            if (call == 200)
                for (int i = 0; i < engine->stringSet.count; ++i)
                    engine->courses[static_cast<std::size_t> (i)].hammerWeightSum = bankCourses[static_cast<std::size_t> (i)].hammerWeightSum =
                        k.laterWeightSum;
            const int length = lengths[call % std::size (lengths)];
            ASSERT_EQ (renderBothWays (*engine, bankCourses, bank, level, length), "") << "call " << call << " of " << length << " samples";
        }

        int nutSkipping = 0;
        int bridgeSkipping = 0;
        for (int i = 0; i < engine->stringSet.count; ++i)
        {
            const StringWaveguide& s = bankCourses[static_cast<std::size_t> (i)].strings[0];
            nutSkipping += s.nutSkipped != 0 ? 1 : 0;
            bridgeSkipping += s.bridgeSkipped != 0 ? 1 : 0;
        }
        EXPECT_GE (nutSkipping, between);
        if (k.laterWeightSum < 0.0f)
            EXPECT_EQ (bridgeSkipping, 0);
        else
            EXPECT_EQ (bridgeSkipping, engine->stringSet.count);
    }
}
