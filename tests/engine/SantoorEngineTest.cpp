/*
 * Pins down a SantoorEngine's state at construction, how course delay lines are sized from the
 * sample rate, and what reset clears versus keeps. Two helpers compare a waveguide and a string
 * design with their constructed values, and every course slot is held to them. The sizing test
 * checks courseLineLength against its formula, then the buffers that allocateCourseLines makes.
 * The reset tests fill the running state with marker values, call reset, and check that each field
 * either returned to its start value or stayed as set, including on an engine that was never
 * prepared.
 */
#include "EngineFixture.h"
#include "SantoorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::StringDesign;
using velmora::StringWaveguide;
using velmora::test::preparedEngine;

namespace
{
// Each of a waveguide's four lines must be unallocated, with mask and write index zero and delay
// one, so a constructed engine owns no line memory before allocation.
void expectConstructionWaveguide (const StringWaveguide& s)
{
    for (const auto& line : s.lines)
    {
        EXPECT_TRUE (line.buffer.empty());
        EXPECT_EQ (line.mask, 0);
        EXPECT_EQ (line.writeIndex, 0);
        EXPECT_EQ (line.delay, 1);
    }
    EXPECT_EQ (s.strikePosition, 0.1);
    EXPECT_EQ (s.sectionCount, 0);
    // A dispersion section counts as silent when both coefficients and all four history values are
    // zero; the tuning section and every cascade section are held to this.
    const auto silent = [] (const velmora::DispersionSection& section)
    {
        return section.a1 == 0.0f && section.a2 == 0.0f && section.x1 == 0.0f && section.x2 == 0.0f && section.y1 == 0.0f
            && section.y2 == 0.0f;
    };
    EXPECT_TRUE (silent (s.tuning));
    for (const auto& section : s.sections)
        EXPECT_TRUE (silent (section));
    // The loss filter starts as a pass-through: unit gain, no feedback coefficient and no history.
    EXPECT_EQ (s.lossB0, 1.0f);
    EXPECT_EQ (s.lossA1, 0.0f);
    EXPECT_EQ (s.lossY1, 0.0f);
}

// A constructed design carries no tuning yet: zero stretched frequency and allpass coefficients
// and no modes, with a loop delay of 5 and unit frac, period and loss gain.
void expectConstructionDesign (const StringDesign& d)
{
    EXPECT_EQ (d.stretchedFrequency, 0.0);
    EXPECT_EQ (d.loopDelay, 5);
    EXPECT_EQ (d.tuningA1, 0.0f);
    EXPECT_EQ (d.tuningA2, 0.0f);
    EXPECT_EQ (d.frac, 1.0f);
    EXPECT_EQ (d.period, 1.0f);
    EXPECT_EQ (d.modes.count, 0);
    EXPECT_EQ (d.lossB0, 1.0f);
    EXPECT_EQ (d.lossA1, 0.0f);
}
} // namespace

// Covers the engine-wide fields of a freshly constructed engine: rates, generator seeds, control
// values, the parameter snapshot, the string set and the note states.
TEST (SantoorEngine, ConstructionValuesAndGeneratorSeeds)
{
    const auto e = std::make_unique<SantoorEngine>();

    // Each generator seed is asserted twice, in decimal and in hex, two spellings of the same
    // value.
    EXPECT_EQ (e->noiseRng, 31249u);
    EXPECT_EQ (e->noiseRng, 0x7A11u);
    EXPECT_EQ (e->strikeRng, 5908224u);
    EXPECT_EQ (e->strikeRng, 0x5A2700u);
    // Before any preparation the engine assumes 48 kHz with twofold oversampling, giving an
    // internal rate of 96 kHz.
    EXPECT_EQ (e->noiseRate, 48000.0);
    EXPECT_EQ (e->sampleRate, 48000.0);
    EXPECT_EQ (e->internalRate, 96000.0);
    EXPECT_EQ (e->oversample, 2);
    EXPECT_EQ (e->strikeCounter, 0u);
    for (const float x : e->dcState)
        EXPECT_EQ (x, 0.0f);

    // The float fields are gathered into a table so that a failure names the field it concerns.
    struct Case { float value; float expected; const char* name; };
    const Case floats[] = {
        { e->bendTarget, 0.0f, "bendTarget" },   { e->bendSmoothed, 0.0f, "bendSmoothed" },
        { e->strokeLevel, 1.0f, "strokeLevel" }, { e->outputGain, 1.0f, "outputGain" },
        { e->sustain, 0.0f, "sustain" },         { e->modWheel, 0.0f, "modWheel" },
        { e->bridgeCoupling, 0.0f, "bridgeCoupling" },
    };
    for (const auto& c : floats)
        EXPECT_EQ (c.value, c.expected) << c.name;

    const velmora::EngineParams defaults;
    // The comparison is byte by byte, so the snapshot in force must match a default EngineParams
    // in every bit, signed zeros included, not just under ==.
    EXPECT_EQ (std::memcmp (&e->currentParams, &defaults, sizeof defaults), 0);

    // No string set is built yet: the count is zero and every note maps to course 0.
    EXPECT_EQ (e->stringSet.count, 0);
    for (const int c : e->stringSet.noteToCourse)
        EXPECT_EQ (c, 0);

    for (const auto& n : e->noteStates)
        EXPECT_TRUE (! n.held && n.velocity == 0.0f && n.rollCountdown == 0);
}

TEST (SantoorEngine, EveryCourseSlotStartsTheSame)
{
    const auto e = std::make_unique<SantoorEngine>();
    for (const StringCourse& c : e->courses)
    {
        for (const auto& s : c.strings)
            expectConstructionWaveguide (s);
        expectConstructionWaveguide (c.resonanceLine);
        expectConstructionWaveguide (c.polarisationLine);
        for (const auto& d : c.designs)
            expectConstructionDesign (d);
        expectConstructionDesign (c.resonanceDesign);
        expectConstructionDesign (c.polarisationDesign);

        // All three hammer weights start at one, which agrees with the hammerWeightSum of 3
        // checked below.
        EXPECT_EQ (c.hammerWeight, (std::array<float, 3> { 1.0f, 1.0f, 1.0f }));
        EXPECT_EQ (c.bridgeSample, (std::array<float, 3> {}));
        EXPECT_EQ (c.strikeDelay, (std::array<std::int32_t, 3> {}));
        EXPECT_EQ (c.strikeFraction, (std::array<float, 3> {}));
        EXPECT_EQ (c.ringIndex, 0);
        for (const auto& ring : c.injectionRing)
            for (const float x : ring)
                ASSERT_EQ (x, 0.0f);

        // The hammer's time step is one sample at the default 96 kHz internal rate, and the hammer
        // starts at rest, out of contact, with no force.
        EXPECT_EQ (c.hammer.mass, 0.001);
        EXPECT_EQ (c.hammer.stiffness, 2e6);
        EXPECT_EQ (c.hammer.exponent, 1.5);
        EXPECT_EQ (c.hammer.timeStep, 1.0 / 96000.0);
        EXPECT_TRUE (c.hammer.position == 0.0 && c.hammer.velocity == 0.0 && c.hammer.stringPosition == 0.0
                     && c.hammer.force == 0.0 && c.hammer.contactSamplesLeft == 0 && c.hammer.contactSampleCount == 0);

        EXPECT_EQ (c.impedance, 0.0);
        EXPECT_EQ (c.inharmonicity, 0.0);
        EXPECT_EQ (c.frequency, 0.0);
        // A course's strike target and position start at 0.085, while each of its waveguides
        // starts at 0.1.
        EXPECT_EQ (c.strikeTarget, 0.085);
        EXPECT_EQ (c.strikePosition, 0.085);

        struct Case { float value; float expected; const char* name; };
        const Case floats[] = {
            { c.hammerWeightSum, 3.0f, "hammerWeightSum" }, { c.bridgeLoss, 0.0f, "bridgeLoss" },
            { c.gain, 1.0f, "gain" },                       { c.pan, 1.0f, "pan" },
            { c.reflection, 1.0f, "reflection" },           { c.reflectionTarget, 1.0f, "reflectionTarget" },
            { c.dampedReflection, 0.9f, "dampedReflection" }, { c.bridgeMean, 0.0f, "bridgeMean" },
            { c.bridgeForce, 0.0f, "bridgeForce" },         { c.couplingWeight, 1.0f, "couplingWeight" },
            { c.peak, 0.0f, "peak" },                       { c.previousPeak, 0.0f, "previousPeak" },
            { c.strikeGlideCents, 0.0f, "strikeGlideCents" }, { c.appliedBendCents, 0.0f, "appliedBendCents" },
            { c.bendCents, 0.0f, "bendCents" },             { c.bendTimeLeft, 0.0f, "bendTimeLeft" },
        };
        for (const auto& f : floats)
            EXPECT_EQ (f.value, f.expected) << f.name;
        // At construction no course has a note, a held note, a quiet count, or the active or
        // struck flag.
        EXPECT_TRUE (c.note == 0 && c.heldNotes == 0 && c.quietBlocks == 0 && ! c.active && ! c.struck);
    }
}

TEST (SantoorEngine, CourseLinesAreSizedForAnOctaveBelowTheLowestTuning)
{
    // L = trunc (rate / (415 * 2^((j - 26) / 12) * 0.5 * 0.99)) + 16; the resonance line trunc (L / 2.2) + 16.
    struct Case { int slot; double rate; int length; int resonance; int nutSide; int bridgeSide; };
    // Worked case for slot 26 at 96 kHz: 96000 / (415 * 1 * 0.5 * 0.99) = 467.3, truncated to 467,
    // plus 16 gives 483; the resonance line is trunc(483 / 2.2) + 16 = 219 + 16 = 235.
    const Case cases[] = {
        { 0, 96000.0, 2114, 976, 512, 2048 },
        { 26, 96000.0, 483, 235, 128, 256 },
        { 43, 96000.0, 191, 102, 64, 128 },
        { 0, 88200.0, 1943, 899, 512, 1024 },
        { 43, 88200.0, 176, 96, 32, 128 },
        { 0, 192000.0, 4212, 1930, 1024, 4096 },
        { 43, 192000.0, 366, 182, 64, 256 },
    };
    for (const auto& c : cases)
    {
        // The free function is checked first, then the buffers that allocation actually makes for
        // the three strings and the polarisation line. The two nut-side lines share one size, and
        // the bridge-side pair are one size and twice that size.
        EXPECT_EQ (velmora::courseLineLength (c.slot, c.rate), c.length) << c.slot << " at " << c.rate;

        const auto e = std::make_unique<SantoorEngine>();
        e->allocateCourseLines (c.rate);
        const StringCourse& course = e->courses[static_cast<std::size_t> (c.slot)];
        for (const StringWaveguide* s : { &course.strings[0], &course.strings[1], &course.strings[2], &course.polarisationLine })
        {
            EXPECT_EQ (s->lines[0].buffer.size(), static_cast<std::size_t> (c.nutSide));
            EXPECT_EQ (s->lines[1].buffer.size(), static_cast<std::size_t> (c.nutSide));
            EXPECT_EQ (s->lines[2].buffer.size(), static_cast<std::size_t> (c.bridgeSide));
            EXPECT_EQ (s->lines[3].buffer.size(), static_cast<std::size_t> (2 * c.bridgeSide));
        }
        // The resonance line is compared with a waveguide allocated directly at the expected
        // length, so its buffer sizes follow whatever rule allocate applies.
        StringWaveguide expectedResonance;
        expectedResonance.allocate (c.resonance);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ (course.resonanceLine.lines[k].buffer.size(), expectedResonance.lines[k].buffer.size());
        // Allocation also sets the hammer's step to one sample at the given rate.
        EXPECT_EQ (course.hammer.timeStep, 1.0 / c.rate);
    }
}

TEST (SantoorEngine, CourseLineLengthNeverConvertsANonFiniteRate)
{
    // A NaN, negative or zero rate yields only the padding of 16; an infinite or huge finite rate
    // is clamped to 2^28 before the 16 is added.
    EXPECT_EQ (velmora::courseLineLength (0, std::numeric_limits<double>::quiet_NaN()), 16);
    EXPECT_EQ (velmora::courseLineLength (0, -96000.0), 16);
    EXPECT_EQ (velmora::courseLineLength (0, 0.0), 16);
    EXPECT_EQ (velmora::courseLineLength (0, std::numeric_limits<double>::infinity()), (1 << 28) + 16);
    EXPECT_EQ (velmora::courseLineLength (0, 1e300), (1 << 28) + 16);
}

// Every course is sounded and its running fields are set to marker values, then the test checks
// that reset returns each one to its start value.
TEST (SantoorEngine, ResetClearsTheRunningState)
{
    auto e = preparedEngine();
    for (StringCourse& c : e->courses)
    {
        velmora::test::soundCourse (c);
        c.hammer.contactSamplesLeft = 12;
        c.hammer.force = 3.0;
        c.active = c.struck = true;
        c.heldNotes = 2;
        c.bendTimeLeft = 0.5f;
        c.appliedBendCents = 30.0f;
        c.bendCents = 40.0f;
        c.reflection = 0.8f;
        c.reflectionTarget = 0.7f;
        c.peak = 0.1f;
        c.previousPeak = 0.2f;
        c.bridgeForce = 0.3f;
        c.quietWait = 250.0f;
    }
    for (auto& n : e->noteStates)
        n = { true, 0.5f, 100 };
    // noiseRate is moved off its start value so that its return to 48000 is visible.
    e->noiseRate = 1.0;
    std::copy_n (std::array<float, 4> { 1.0f, 2.0f, 3.0f, 4.0f }.begin(), 4, e->dcState);
    e->sustain = 1.0f;
    e->modWheel = 0.5f;
    e->bendTarget = -1.0f;
    e->bendSmoothed = -0.5f;

    e->reset();

    for (const StringCourse& c : e->courses)
    {
        EXPECT_TRUE (velmora::test::courseIsSilent (c)); // injection rings included
        EXPECT_EQ (c.hammer.contactSamplesLeft, 0);
        EXPECT_EQ (c.hammer.force, 0.0);
        EXPECT_TRUE (! c.active && ! c.struck && c.heldNotes == 0);
        EXPECT_EQ (c.bendTimeLeft, 0.0f);
        // After reset, appliedBendCents holds 1e9 rather than zero, while bendCents returns to
        // zero.
        EXPECT_EQ (c.appliedBendCents, 1e9f);
        EXPECT_EQ (c.bendCents, 0.0f);
        EXPECT_EQ (c.reflection, 1.0f);
        EXPECT_EQ (c.reflectionTarget, 1.0f);
        EXPECT_TRUE (c.peak == 0.0f && c.previousPeak == 0.0f && c.bridgeForce == 0.0f);
        EXPECT_EQ (c.quietWait, 0.0f);
    }
    for (const auto& n : e->noteStates)
        EXPECT_TRUE (! n.held && n.velocity == 0.0f && n.rollCountdown == 0);
    // noiseRate goes back to 48000 whatever it held, and the DC filter state is zeroed.
    EXPECT_EQ (e->noiseRate, 48000.0);
    for (const float x : e->dcState)
        EXPECT_EQ (x, 0.0f);
    EXPECT_TRUE (e->sustain == 0.0f && e->modWheel == 0.0f && e->bendTarget == 0.0f && e->bendSmoothed == 0.0f);
}

TEST (SantoorEngine, ResetKeepsTuningParametersRatesAndGenerators)
{
    // Prepared at 44.1 kHz, so the internal rate expected after reset is 88.2 kHz.
    auto e = preparedEngine (44100.0);
    velmora::EngineParams p;
    p.sa = 3;
    p.decay = 0.5f;
    // A string set is built from non-default parameters, which are then made current, so a reset
    // that rebuilt from defaults would be caught.
    e->buildStringSet (p);
    e->currentParams = p;

    // Course 7 gets values in fields outside reset's clearing set; all of them must survive it.
    StringCourse& c = e->courses[7];
    c.hammerWeight = { 0.7f, 0.8f, 0.9f };
    c.hammerWeightSum = 2.4f;
    c.strikeDelay = { 0, 5, 9 };
    c.ringIndex = 77;
    c.quietBlocks = 4;
    c.strikeGlideCents = 3.0f;
    c.hammer.position = 1e-4;
    c.hammer.velocity = 2.0;
    c.hammer.stringPosition = 5e-5;
    c.strikePosition = 0.1;
    for (auto& s : c.strings)
        for (int t = 0; t < 300; ++t)
            s.tick (0.0f, 0.0f, 1.0f); // move the write positions
    e->strikeRng = 12345u;
    e->noiseRng = 678u;
    e->strikeCounter = 9u;
    e->outputGain = 0.3f;
    e->bridgeCoupling = 0.01f;

    struct Snapshot
    {
        std::array<StringCourse, velmora::kCourseSlotCount> courses;
        velmora::StringSet stringSet;
        velmora::EngineParams currentParams;
    };
    // Courses, string set and parameters are copied before reset to serve as the baseline for
    // every kept field.
    const auto before = std::make_unique<Snapshot> (Snapshot { e->courses, e->stringSet, e->currentParams });
    e->reset();

    EXPECT_TRUE (velmora::test::sameStringSet (e->stringSet, before->stringSet));
    EXPECT_EQ (std::memcmp (&e->currentParams, &before->currentParams, sizeof p), 0);
    EXPECT_EQ (e->sampleRate, 44100.0);
    EXPECT_EQ (e->internalRate, 88200.0);
    EXPECT_EQ (e->oversample, 2);
    EXPECT_EQ (e->strikeRng, 12345u);
    EXPECT_EQ (e->noiseRng, 678u);
    EXPECT_EQ (e->strikeCounter, 9u);
    EXPECT_EQ (e->outputGain, 0.3f);
    EXPECT_EQ (e->bridgeCoupling, 0.01f);

    for (std::size_t i = 0; i < e->courses.size(); ++i)
    {
        const StringCourse& now = e->courses[i];
        const StringCourse& was = before->courses[i];
        EXPECT_EQ (now.note, was.note);
        EXPECT_EQ (now.frequency, was.frequency);
        EXPECT_EQ (now.impedance, was.impedance);
        EXPECT_EQ (now.inharmonicity, was.inharmonicity);
        EXPECT_EQ (now.strikeTarget, was.strikeTarget);
        EXPECT_EQ (now.strikePosition, was.strikePosition);
        EXPECT_EQ (now.pan, was.pan);
        EXPECT_EQ (now.bridgeLoss, was.bridgeLoss);
        EXPECT_EQ (now.dampedReflection, was.dampedReflection);
        EXPECT_EQ (now.hammerWeight, was.hammerWeight);
        EXPECT_EQ (now.hammerWeightSum, was.hammerWeightSum);
        EXPECT_EQ (now.strikeDelay, was.strikeDelay);
        EXPECT_EQ (now.strikeFraction, was.strikeFraction);
        EXPECT_EQ (now.ringIndex, was.ringIndex);
        EXPECT_EQ (now.quietBlocks, was.quietBlocks);
        EXPECT_EQ (now.strikeGlideCents, was.strikeGlideCents);
        EXPECT_EQ (now.hammer.position, was.hammer.position);
        EXPECT_EQ (now.hammer.velocity, was.hammer.velocity);
        EXPECT_EQ (now.hammer.stringPosition, was.hammer.stringPosition);
        // The hammer step is compared with one sample at 88.2 kHz rather than with the snapshot.
        EXPECT_EQ (now.hammer.timeStep, 1.0 / 88200.0);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_TRUE (velmora::test::sameDesign (now.designs[k], was.designs[k]));
        EXPECT_TRUE (velmora::test::sameDesign (now.resonanceDesign, was.resonanceDesign));
        EXPECT_TRUE (velmora::test::sameDesign (now.polarisationDesign, was.polarisationDesign));

        // The three strings plus the resonance and polarisation lines. Reset must keep each line's
        // size, mask, write index and delay, and each waveguide's tuning, section count and loss
        // gain.
        const StringWaveguide* nowLines[] = { &now.strings[0], &now.strings[1], &now.strings[2], &now.resonanceLine, &now.polarisationLine };
        const StringWaveguide* wasLines[] = { &was.strings[0], &was.strings[1], &was.strings[2], &was.resonanceLine, &was.polarisationLine };
        for (int w = 0; w < 5; ++w)
        {
            for (std::size_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ (nowLines[w]->lines[k].buffer.size(), wasLines[w]->lines[k].buffer.size());
                EXPECT_EQ (nowLines[w]->lines[k].mask, wasLines[w]->lines[k].mask);
                EXPECT_EQ (nowLines[w]->lines[k].writeIndex, wasLines[w]->lines[k].writeIndex);
                EXPECT_EQ (nowLines[w]->lines[k].delay, wasLines[w]->lines[k].delay);
            }
            EXPECT_EQ (nowLines[w]->tuning.a1, wasLines[w]->tuning.a1);
            EXPECT_EQ (nowLines[w]->tuning.a2, wasLines[w]->tuning.a2);
            EXPECT_EQ (nowLines[w]->sectionCount, wasLines[w]->sectionCount);
            EXPECT_EQ (nowLines[w]->lossB0, wasLines[w]->lossB0);
        }
    }
    // Confirms that the 300 ticks moved the write index, so the write-index equalities above are
    // not just two untouched zeros matching.
    EXPECT_NE (e->courses[7].strings[0].lines[0].writeIndex, 0);
}

TEST (SantoorEngine, ResettingAnUnpreparedEngineAllocatesNothing)
{
    // An engine that is constructed and reset twice must still own no line buffers, have no active
    // course and no string set, and keep its construction strike seed.
    auto e = std::make_unique<SantoorEngine>();
    e->reset();
    e->reset();
    for (const StringCourse& c : e->courses)
    {
        for (const StringWaveguide* s : { &c.strings[0], &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine })
            for (const auto& line : s->lines)
                EXPECT_EQ (line.buffer.capacity(), 0u);
        EXPECT_FALSE (c.active);
    }
    EXPECT_EQ (e->stringSet.count, 0);
    EXPECT_EQ (e->strikeRng, 0x5A2700u);
}
