// At rest the fast path passes over what cannot change anything: a parameter snapshot equal to the
// one in force, and the block-rate controls and release pass of courses that all rest. Whatever
// arrives while it rests must still be taken exactly as before. The expectations come from the
// reference path, which runs every course control on every call, given each snapshot once.

#include "CourseDifference.h"
#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineFixture.h"
#include "SameBits.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{
namespace
{
    using test::firstDifference;

    constexpr int kBlock = 128;
    constexpr double kRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    using Event = std::array<std::uint8_t, 3>;

    // Output of one engine, block after block.
    struct Played
    {
        std::unique_ptr<SantoorEngine> engine;
        std::vector<float> left, right;

        Played (double rate, const EngineParams& params, EnginePath path) : engine (test::preparedEngine (rate, params))
        {
            engine->setPath (path);
        }

        // One block with the events at its start; the snapshot is applied first when given.
        void block (const EngineParams* params, const std::vector<Event>& events = {})
        {
            if (params != nullptr)
                engine->applyParams (*params);
            float l[kBlock], r[kBlock];
            BlockRenderer renderer (*engine, l, r, kBlock);
            for (const Event& e : events)
                renderer.handleEvent (0, e.data(), 3);
            renderer.finish();
            left.insert (left.end(), l, l + kBlock);
            right.insert (right.end(), r, r + kBlock);
        }

        bool coursesRest() const
        {
            for (const StringCourse& c : engine->courses)
                if (c.active)
                    return false;
            return true;
        }
    };

    int blocksFor (double seconds, double rate)
    {
        return static_cast<int> (seconds * rate / kBlock) + 1;
    }

    // What the controls leave in a course, beyond what CourseDifference compares.
    std::string controlDifference (const StringCourse& a, const StringCourse& b)
    {
        test::Difference d;
        d.field ("reflectionTarget", a.reflectionTarget, b.reflectionTarget);
        d.field ("previousPeak", a.previousPeak, b.previousPeak);
        d.field ("bendCents", a.bendCents, b.bendCents);
        d.field ("appliedBendCents", a.appliedBendCents, b.appliedBendCents);
        d.field ("bendTimeLeft", a.bendTimeLeft, b.bendTimeLeft);
        d.field ("strikeGlideCents", a.strikeGlideCents, b.strikeGlideCents);
        d.field ("heldNotes", a.heldNotes, b.heldNotes);
        d.field ("quietWait", a.quietWait, b.quietWait);
        d.field ("quietBlocks", a.quietBlocks, b.quietBlocks);
        d.field ("retunePending", a.retunePending, b.retunePending);
        return d.text;
    }

    struct Change
    {
        const char* name;
        float EngineParams::* floatField;
        std::int32_t EngineParams::* indexField;
        float value;
    };

    // One change of every parameter, each one that the phrase below makes heard.
    const Change kChanges[] = {
        { "a4", &EngineParams::a4, nullptr, 443.0f },
        { "tone", &EngineParams::tone, nullptr, 0.6f },
        { "resonance", &EngineParams::resonance, nullptr, 0.1f },
        { "decay", &EngineParams::decay, nullptr, 0.6f },
        { "reverb", &EngineParams::reverb, nullptr, 0.7f },
        { "room", &EngineParams::room, nullptr, 0.9f },
        { "spread", &EngineParams::spread, nullptr, 0.3f },
        { "variation", &EngineParams::variation, nullptr, 0.2f },
        { "strike", &EngineParams::strike, nullptr, 0.12f },
        { "roll_speed", &EngineParams::roll_speed, nullptr, 2.5f },
        { "damping", &EngineParams::damping, nullptr, 0.9f },
        { "stroke", &EngineParams::stroke, nullptr, 0.9f },
        { "vel_curve", &EngineParams::vel_curve, nullptr, 0.8f },
        { "volume", &EngineParams::volume, nullptr, -7.0f },
        { "width", &EngineParams::width, nullptr, 0.2f },
        { "eq_low", &EngineParams::eq_low, nullptr, 5.0f },
        { "eq_high", &EngineParams::eq_high, nullptr, -4.0f },
        { "bend_range", &EngineParams::bend_range, nullptr, 7.0f },
        { "bend_time", &EngineParams::bend_time, nullptr, 0.02f },
        { "sa", nullptr, &EngineParams::sa, 2.0f },
        { "thaat", nullptr, &EngineParams::thaat, 6.0f },
        { "intonation", nullptr, &EngineParams::intonation, 1.0f },
        { "off_notes", nullptr, &EngineParams::off_notes, 1.0f },
    };

    EngineParams changed (EngineParams p, const Change& c)
    {
        if (c.floatField != nullptr)
            p.*(c.floatField) = c.value;
        else
            p.*(c.indexField) = static_cast<std::int32_t> (c.value);
        return p;
    }

    // The wheels set, then a chord held a little (rolled by the mod wheel) and let go, into its tail.
    // The notes include one outside the default scale.
    void playPhrase (Played& run, const EngineParams* params, double rate)
    {
        run.block (params, { { 0xE0, 0x00, 0x50 }, { 0xB0, 0x01, 64 } });
        for (int b = 0; b < blocksFor (0.01, rate); ++b)
            run.block (params);
        run.block (params, { { 0x90, 61, 110 }, { 0x90, 64, 70 }, { 0x90, 71, 90 } });
        for (int b = 0; b < blocksFor (0.1, rate); ++b)
            run.block (params);
        run.block (params, { { 0x80, 61, 0 }, { 0x80, 64, 0 }, { 0x80, 71, 0 } });
        for (int b = 0; b < blocksFor (0.03, rate); ++b)
            run.block (params);
    }
} // namespace

// A snapshot that changes one parameter while the engine rests, repeated every block after, is taken
// as if it had been in force from the start: against the reference path given it once, at
// preparation. The engine that keeps the old snapshot sounds otherwise, so a change passed over
// would show.
class RestingChangeAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (RestingChangeAtRate, AParameterChangedAtRestIsTakenAsIfInForceAllAlong)
{
    const ScopedFlushDenormals noDenormals;
    const EngineParams before;
    const double rate = GetParam();
    for (const Change& change : kChanges)
    {
        SCOPED_TRACE (change.name);
        const EngineParams after = changed (before, change);

        Played fast (rate, before, EnginePath::Fast);
        Played unchanged (rate, before, EnginePath::Fast);
        Played expected (rate, after, EnginePath::Reference);
        for (int b = 0; b < blocksFor (0.02, rate); ++b)
        {
            fast.block (&before);
            unchanged.block (&before);
            expected.block (nullptr);
        }
        ASSERT_TRUE (fast.coursesRest() && fast.engine->isSilent());

        playPhrase (fast, &after, rate);
        playPhrase (unchanged, &before, rate);
        playPhrase (expected, nullptr, rate);

        EXPECT_EQ (firstDifference (expected.left, fast.left, "left sample"), "");
        EXPECT_EQ (firstDifference (expected.right, fast.right, "right sample"), "");
        EXPECT_NE (firstDifference (unchanged.left, fast.left) + firstDifference (unchanged.right, fast.right), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, RestingChangeAtRate, ::testing::ValuesIn (kRates),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

// What reaches the engine while its courses rest: the pitch wheel, parameter changes (a new tuning
// among them), the pedal, keys pressed and released, the mod-wheel roll (of a key held since the
// rest began among them); and notes after each rest. The fast path at every vector level against
// the reference, sample by sample and in the state the controls leave in every course.
TEST_P (RestingChangeAtRate, WhatArrivesWhileTheCoursesRestIsTakenAsByTheReference)
{
    const ScopedFlushDenormals noDenormals;
    const double rate = GetParam();
    EngineParams params;
    params.damping = 1.0f; // released courses fall silent soon
    params.reverb = 0.3f;

    std::vector<std::unique_ptr<Played>> runs;
    runs.push_back (std::make_unique<Played> (rate, params, EnginePath::Reference));
    for (const SimdLevel level : test::levelsOfThisProcessor())
    {
        runs.push_back (std::make_unique<Played> (rate, params, EnginePath::Fast));
        runs.back()->engine->setSimdLevel (level);
    }

    const auto play = [&] (int blocks, const std::vector<Event>& events = {})
    {
        for (int b = 0; b < blocks; ++b)
            for (auto& run : runs)
                run->block (&params, b == 0 ? events : std::vector<Event> {});
    };
    // Plays on until every course of every engine has been at rest for a while.
    const auto untilRest = [&]
    {
        int resting = 0;
        for (int b = 0; b < blocksFor (10.0, rate) && resting < blocksFor (0.02, rate); ++b)
        {
            play (1);
            bool rest = true;
            for (const auto& run : runs)
                rest = rest && run->coursesRest();
            resting = rest ? resting + 1 : 0;
        }
        return resting > 0;
    };
    // The state the controls leave in every course, the same in every engine.
    const auto sameControls = [&]
    {
        std::string differences;
        for (std::size_t e = 1; e < runs.size(); ++e)
            for (std::size_t i = 0; i < kCourseSlotCount && differences.empty(); ++i)
            {
                const std::string d = controlDifference (runs.front()->engine->courses[i], runs[e]->engine->courses[i]);
                if (! d.empty())
                    differences = std::string (simdLevelName (runs[e]->engine->getSimdLevel())) + " course " + std::to_string (i) + ": " + d;
            }
        return differences;
    };

    play (1, { { 0x90, 60, 100 } });
    play (blocksFor (0.03, rate), { { 0x80, 60, 0 } });
    ASSERT_TRUE (untilRest());

    // At rest: the pitch wheel moves and its smoothing runs on; the sound, the damping and the
    // tuning change; the pedal goes down.
    play (blocksFor (0.01, rate), { { 0xE0, 0x00, 0x60 } });
    params.volume = -3.0f;
    params.damping = 0.85f;
    params.a4 = 438.0f;
    play (blocksFor (0.01, rate));
    play (blocksFor (0.01, rate), { { 0xB0, 64, 127 } });
    EXPECT_EQ (sameControls(), "") << "at rest, the pedal down";
    // A key struck and let go under the pedal, which then lifts: the new damping takes the tail.
    play (blocksFor (0.05, rate), { { 0x90, 64, 90 } });
    play (blocksFor (0.05, rate), { { 0x80, 64, 0 } });
    play (blocksFor (0.02, rate), { { 0xB0, 64, 0 } });
    ASSERT_TRUE (untilRest());

    // A key goes down at rest with the mod wheel up, rolls, and is let go.
    params.damping = 1.0f;
    play (blocksFor (0.01, rate), { { 0xB0, 1, 90 } });
    EXPECT_EQ (sameControls(), "") << "at rest, the pedal up and the damping full";
    play (blocksFor (0.15, rate), { { 0x90, 67, 80 } });
    play (1, { { 0x80, 67, 0 }, { 0xB0, 1, 0 } });
    ASSERT_TRUE (untilRest());

    // A key outside the scale goes down at rest while such keys are silent; they become playable,
    // and the key, now holding its course open, is let go at rest.
    params.off_notes = 1;
    play (blocksFor (0.02, rate), { { 0x90, 61, 100 } });
    params.off_notes = 0;
    play (blocksFor (0.02, rate));
    play (blocksFor (0.02, rate), { { 0x80, 61, 0 } });
    EXPECT_EQ (sameControls(), "") << "at rest, a key let go";

    // The same with the mod wheel up: the roll strikes the key's new course.
    params.off_notes = 1;
    play (blocksFor (0.01, rate), { { 0xB0, 1, 90 }, { 0x90, 61, 100 } });
    play (blocksFor (0.1, rate));
    EXPECT_EQ (sameControls(), "") << "at rest with a silent key held";
    params.off_notes = 0;
    play (blocksFor (0.1, rate));
    play (1, { { 0x80, 61, 0 }, { 0xB0, 1, 0 } });
    ASSERT_TRUE (untilRest());

    // The scale changes at rest, and a note sounds in it.
    params.thaat = 8;
    params.sa = 5;
    play (blocksFor (0.01, rate));
    EXPECT_EQ (sameControls(), "") << "at rest in the new scale";
    play (blocksFor (0.05, rate), { { 0x90, 62, 100 } });

    const Played& reference = *runs.front();
    for (std::size_t e = 1; e < runs.size(); ++e)
    {
        const Played& fast = *runs[e];
        SCOPED_TRACE (simdLevelName (fast.engine->getSimdLevel()));
        EXPECT_EQ (firstDifference (reference.left, fast.left, "left sample"), "");
        EXPECT_EQ (firstDifference (reference.right, fast.right, "right sample"), "");
        for (std::size_t i = 0; i < kCourseSlotCount; ++i)
        {
            test::Difference d;
            d.course (reference.engine->courses[i], fast.engine->courses[i]);
            EXPECT_EQ (d.text + controlDifference (reference.engine->courses[i], fast.engine->courses[i]), "") << "course " << i;
        }
    }
}
} // namespace velmora
