/*
 * Tests buildStringSet on a prepared engine, which writes each tuning of stringSet into a course
 * slot and designs its three strings, resonance line and polarisation line. It checks one worked
 * course, and how the decay and spread parameters reach the designs. It also checks what a rebuild
 * does to live state: courses that keep their note and pitch keep ringing with their hammer and
 * damping state, while courses whose pitch moves, or slots beyond the new set, are silenced and
 * deactivated. Held keys are recounted against the new courses, reset leaves the tuning alone, and
 * neither rebuild nor reset allocates memory. The TuningChange table drives the two rebuild tests,
 * split by whether the change moves the A4 course.
 */
#include "AllocationCounter.h"
#include "DispersionTables.h"
#include "EngineFixture.h"
#include "SantoorEngine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::test::cents;
using velmora::test::courseIsSilent;
using velmora::test::courseIsSounding;
using velmora::test::preparedEngine;
using velmora::test::slotOf;
using velmora::test::soundCourse;

namespace
{
// A course mid-strike: sounding, hammer in contact, partly damped, its strike point moved to 0.1.
void strikeAndDamp (StringCourse& c)
{
    // Every field set here differs from what a fresh build leaves, so a rebuild that keeps the
    // course must keep each value exactly.
    soundCourse (c);
    c.active = c.struck = true;
    c.reflection = 0.95f;
    c.reflectionTarget = 0.9f;
    c.hammer.contactSamplesLeft = 10;
    c.hammer.force = 1.5;
    c.strikePosition = 0.1;
    for (auto& s : c.strings)
        s.strikePosition = 0.1;
}

// One change of the default parameters each, and what it does to the course in slot 15 (A4, a major
// sixth above Sa): moves it to another pitch, or keeps it and, for decay, redesigns its loss.
struct TuningChange
{
    // Label printed with a failing expectation.
    const char* what;
    // Captureless lambdas in the table convert to this plain function pointer.
    void (*change) (EngineParams&);
    bool movesA4Course;
    // Only the decay entry sets this; the other entries take the default false.
    bool redesignsLoss = false;
};

// Entries with true move the A4 course and are run by the silencing test; the rest are run by the
// ringing test.
const TuningChange tuningChanges[] = {
    { "decay", [] (EngineParams& p) { p.decay = 0.4f; }, false, true },
    { "spread", [] (EngineParams& p) { p.spread = 0.0f; }, false },
    { "strike", [] (EngineParams& p) { p.strike = 0.15f; }, false },
    { "off_notes", [] (EngineParams& p) { p.off_notes = 1; }, false },
    { "nothing", [] (EngineParams&) {}, false },
    { "sa", [] (EngineParams& p) { p.sa = 2; }, true },
    { "thaat", [] (EngineParams& p) { p.thaat = 10; }, true },
    { "a4", [] (EngineParams& p) { p.a4 = 440.001f; }, true },
    { "intonation", [] (EngineParams& p) { p.intonation = 1; }, true },
};
} // namespace

TEST (StringSet, BuildsTheCoursesOfTheScaleIntoTheSlots)
{
    auto e = preparedEngine();
    ASSERT_EQ (e->stringSet.count, 26);
    for (int i = 0; i < 26; ++i)
    {
        const StringCourse& c = e->courses[static_cast<std::size_t> (i)];
        EXPECT_EQ (c.note, e->stringSet.tunings[static_cast<std::size_t> (i)].note);
        EXPECT_EQ (c.frequency, e->stringSet.tunings[static_cast<std::size_t> (i)].frequency);
        EXPECT_EQ (c.gain, 1.0f);
        // Every built course leaves appliedBendCents at 1e9; a rebuild writes the same value back
        // over a bend.
        EXPECT_EQ (c.appliedBendCents, 1e9f);
    }
    // Slots 26 to 43 of the 44 stay empty with the default 26-course scale.
    for (int i = 26; i < 44; ++i)
    {
        EXPECT_EQ (e->courses[static_cast<std::size_t> (i)].note, 0);
        EXPECT_FALSE (e->courses[static_cast<std::size_t> (i)].active);
    }
}

// Note 69 in Bilawal on C, just intonation, at 96 kHz: the worked course.
TEST (StringSet, CourseValuesOfA4)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 69);
    ASSERT_EQ (slot, 15);
    const StringCourse& c = e->courses[15];
    const double f = 436.0426088343310;

    EXPECT_NEAR (c.frequency, f, 1e-10);
    EXPECT_NEAR (c.impedance, 0.22685145384843056, 1e-14); // 0.0016 * 2^(-26/42) * 0.5 * f
    EXPECT_EQ (c.inharmonicity, 0.00026724);
    EXPECT_NEAR (c.strikeTarget, 0.08050240289010444, 1e-15);
    EXPECT_EQ (c.strikePosition, c.strikeTarget);
    EXPECT_FLOAT_EQ (c.pan, 0.39534884f);              // 1 - 26/43
    EXPECT_FLOAT_EQ (c.dampedReflection, 0.8202973f);  // exp (-6.91 / (0.08 f))

    // Unison: 0.96 cents below and 1.93 cents above the middle string, each fixed for the note.
    const double s1 = f * std::sqrt (1.0 + 0.00026724);
    EXPECT_NEAR (c.designs[1].stretchedFrequency, s1, 1e-10);
    EXPECT_NEAR (cents (c.designs[0].stretchedFrequency, s1), -0.9598519563674927, 1e-9);
    EXPECT_NEAR (cents (c.designs[2].stretchedFrequency, s1), 1.925191068649292, 1e-9);
    // The polarisation string 0.3 cent above; the resonance line 3.16 times the course, without stiffness.
    EXPECT_NEAR (c.polarisationDesign.stretchedFrequency / s1, 1.000173301810164, 1e-13);
    EXPECT_NEAR (c.resonanceDesign.stretchedFrequency / f, 3.1616846442222597, 1e-13);
    EXPECT_EQ (c.resonanceDesign.modes.count, 0);

    // Strings and polarisation line carry the note's dispersion; each waveguide holds its design.
    const velmora::StringDesign* designs[] = { &c.designs[0], &c.designs[1], &c.designs[2], &c.resonanceDesign, &c.polarisationDesign };
    const velmora::StringWaveguide* lines[] = { &c.strings[0], &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine };
    // Index 3 is the resonance line, which has no dispersion and a fixed strike position of 0.3.
    for (int w = 0; w < 5; ++w)
    {
        const auto& d = *designs[w];
        const auto& s = *lines[w];
        if (w != 3)
        {
            EXPECT_EQ (d.modes.count, velmora::kDispersionSectionCount[26]);
        }
        EXPECT_EQ (s.strikePosition, w == 3 ? 0.3 : c.strikePosition);
        // The lines hold all whole samples of the loop but the one the tuning allpass holds.
        EXPECT_EQ (s.lines[0].delay + s.lines[1].delay + s.lines[2].delay + s.lines[3].delay + 1, d.loopDelay) << w;
        EXPECT_EQ (s.tuning.a1, d.tuningA1);
        EXPECT_EQ (s.tuning.a2, d.tuningA2);
        EXPECT_EQ (s.sectionCount, d.modes.count);
        EXPECT_EQ (s.lossB0, d.lossB0);
        EXPECT_EQ (s.lossA1, d.lossA1);
    }

    // The bridge loss is the share of the wave the middle string's loss filter takes per period.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / 96000.0);
    const double g = std::abs (static_cast<double> (c.designs[1].lossB0) / (1.0 + static_cast<double> (c.designs[1].lossA1) * z1));
    EXPECT_NEAR (c.bridgeLoss, 1.0 - std::pow (g, s1 / f), 1e-7);
    EXPECT_GT (c.bridgeLoss, 0.0f);
    EXPECT_LT (c.bridgeLoss, 0.01f);
}

TEST (StringSet, DecayRatesFollowTheDecayParameter)
{
    auto e = preparedEngine();
    const StringCourse& c = e->courses[15];
    const double f = c.frequency;
    const double b = c.inharmonicity;
    const double rate = e->internalRate;

    struct Case { float decay; double lossLow; double lossHigh; };
    // The rates are 0.9 / decay and 2.0 / decay; 0.01 is raised to 0.05, giving 18 and 40.
    for (const Case k : { Case { 0.25f, 3.6, 8.0 }, Case { 1.0f, 0.9, 2.0 }, Case { 2.0f, 0.45, 1.0 },
                          Case { 0.01f, 18.0, 40.0 } }) // below 0.05 the decay counts as 0.05
    {
        EngineParams p;
        p.decay = k.decay;
        e->buildStringSet (p);
        // A design made by hand with the note's own dispersion modes must match the engine's
        // middle string field for field.
        const auto middle = velmora::designString (f, b, k.lossLow, k.lossHigh, rate, velmora::buildDispersionModes (69, f, rate));
        EXPECT_TRUE (velmora::test::sameDesign (c.designs[1], middle)) << k.decay;
        // The resonance line decays at twice the course's rates and has no inharmonicity or
        // dispersion.
        const auto resonance = velmora::designString (c.resonanceDesign.stretchedFrequency, 0.0, 2.0 * k.lossLow,
                                                      2.0 * k.lossHigh, rate, velmora::DispersionModes {});
        EXPECT_EQ (c.resonanceDesign.lossB0, resonance.lossB0) << k.decay;
        EXPECT_EQ (c.resonanceDesign.lossA1, resonance.lossA1) << k.decay;
    }
}

TEST (StringSet, SpreadScalesTheUnisonDetuning)
{
    auto e = preparedEngine();
    const StringCourse& c = e->courses[15];
    // Spread multiplies the fixed cent offsets of the outer strings; with spread 0 all three sit
    // at s1.
    for (const float spread : { 0.0f, 0.5f, 2.0f })
    {
        EngineParams p;
        p.spread = spread;
        e->buildStringSet (p);
        const double s1 = c.designs[1].stretchedFrequency;
        EXPECT_NEAR (cents (c.designs[0].stretchedFrequency, s1), spread * -0.9598519563674927, 1e-9) << spread;
        EXPECT_NEAR (cents (c.designs[2].stretchedFrequency, s1), spread * 1.925191068649292, 1e-9) << spread;
    }
}

TEST (StringSet, RebuildWithTheSameNotesKeepsCoursesRinging)
{
    // Only changes that leave A4's pitch alone; decay, spread, strike, off_notes and no change at
    // all.
    for (const auto& k : tuningChanges)
    {
        if (k.movesA4Course)
            continue;
        auto e = preparedEngine();
        StringCourse& c = e->courses[15];
        strikeAndDamp (c); // moved by a strike
        for (auto& s : c.strings)
            s.strikePosition = 0.1;
        // A bend value that a rebuild must replace with 1e9.
        c.appliedBendCents = 12.0f;
        const double target = c.strikeTarget;
        const float lossB0 = c.designs[1].lossB0;

        EngineParams p;
        k.change (p);
        e->buildStringSet (p);

        EXPECT_TRUE (courseIsSounding (c)) << k.what;
        EXPECT_TRUE (c.active && c.struck) << k.what;
        EXPECT_EQ (c.reflection, 0.95f) << k.what;
        EXPECT_EQ (c.reflectionTarget, 0.9f) << k.what;
        EXPECT_EQ (c.hammer.contactSamplesLeft, 10) << k.what;
        EXPECT_EQ (c.hammer.force, 1.5) << k.what;
        EXPECT_EQ (c.strikePosition, 0.1) << k.what;
        for (const auto& s : c.strings)
            EXPECT_EQ (s.strikePosition, 0.1) << k.what;
        EXPECT_EQ (c.polarisationLine.strikePosition, 0.1) << k.what;
        EXPECT_EQ (c.appliedBendCents, 1e9f) << k.what;
        // The target is re-drawn for the new strike point; it reaches the strings with the next strike.
        EXPECT_NEAR (c.strikeTarget, target / static_cast<double> (0.085f) * static_cast<double> (p.strike), 1e-15) << k.what;
        // Decay is the only change here that alters the loss, so only its entry checks for a new
        // lossB0.
        if (k.redesignsLoss)
        {
            EXPECT_NE (c.designs[1].lossB0, lossB0);
        }
    }
}

TEST (StringSet, RebuildThatMovesACourseSilencesAndDeactivatesIt)
{
    for (const auto& k : tuningChanges)
    {
        if (! k.movesA4Course)
            continue;
        auto e = preparedEngine();
        StringCourse& c = e->courses[15]; // A4, a major sixth above Sa: moves with each of these changes
        strikeAndDamp (c);

        EngineParams p;
        k.change (p);
        e->buildStringSet (p);

        // Silencing also clears the hammer force and contact count checked below.
        EXPECT_TRUE (courseIsSilent (c)) << k.what; // old hammer force included
        EXPECT_FALSE (c.active) << k.what;
        EXPECT_FALSE (c.struck) << k.what;
        EXPECT_EQ (c.reflection, 1.0f) << k.what;
        EXPECT_EQ (c.reflectionTarget, 1.0f) << k.what;
        EXPECT_EQ (c.hammer.contactSamplesLeft, 0) << k.what;
        EXPECT_EQ (c.hammer.force, 0.0) << k.what;
        // The course and its strings jump straight to the new target instead of keeping the old
        // strike point.
        EXPECT_EQ (c.strikePosition, c.strikeTarget) << k.what;
        EXPECT_EQ (c.strings[0].strikePosition, c.strikeTarget) << k.what;
    }
}

TEST (StringSet, IntonationChangeKeepsTheTonicCoursesRinging)
{
    // Sa itself is equal-tempered in both intonations, so only the other degrees move.
    auto e = preparedEngine();
    // Every slot, used or not, is made to sound.
    for (StringCourse& c : e->courses)
    {
        soundCourse (c);
        c.active = true;
    }
    EngineParams p;
    p.intonation = 1;
    e->buildStringSet (p);
    for (int i = 0; i < e->stringSet.count; ++i)
    {
        const StringCourse& c = e->courses[static_cast<std::size_t> (i)];
        // With Sa on C, the tonic courses are the notes divisible by 12; these keep their pitch
        // across intonations and so keep ringing.
        const bool tonic = c.note % 12 == 0;
        EXPECT_EQ (courseIsSounding (c), tonic) << c.note;
        EXPECT_EQ (courseIsSilent (c), ! tonic) << c.note;
        EXPECT_EQ (c.active, tonic) << c.note;
    }
}

TEST (StringSet, SlotsBeyondASmallerSetLoseTheirCourse)
{
    auto e = preparedEngine();
    EngineParams p;
    // Thaat 10 fills all 44 slots, and thaat 0 needs only 26, so the switch back empties slots 26
    // to 43.
    p.thaat = 10;
    e->buildStringSet (p);
    ASSERT_EQ (e->stringSet.count, 44);
    for (StringCourse& c : e->courses)
        c.active = true;

    p.thaat = 0;
    e->buildStringSet (p);
    ASSERT_EQ (e->stringSet.count, 26);
    for (int i = 26; i < 44; ++i)
    {
        EXPECT_FALSE (e->courses[static_cast<std::size_t> (i)].active);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (i)].note, 0);
    }

    // A slot that gains a course again starts silent.
    soundCourse (e->courses[40]);
    p.thaat = 10;
    e->buildStringSet (p);
    EXPECT_EQ (e->courses[40].note, 83);
    EXPECT_TRUE (courseIsSilent (e->courses[40]));
}

TEST (StringSet, HeldKeysAreCountedAgainstTheirNewCourses)
{
    auto e = preparedEngine();
    // Each course starts with a stale count of 5, so the totals below show that counts are rebuilt
    // from held keys rather than added to.
    e->noteStates[60].held = true;
    e->noteStates[61].held = true; // snaps to C4 in Bilawal
    e->noteStates[0].held = true;  // folds to C3
    e->noteStates[62].velocity = 1.0f; // not held
    for (StringCourse& c : e->courses)
        c.heldNotes = 5;

    const auto heldOf = [&] (int note) { return e->courses[static_cast<std::size_t> (slotOf (*e, note))].heldNotes; };
    const auto totalHeld = [&]
    {
        int total = 0;
        for (const StringCourse& c : e->courses)
            total += c.heldNotes;
        return total;
    };

    EngineParams p;
    e->buildStringSet (p);
    // Notes 60 and 61 both land on the C4 course, giving 2, and note 0 lands on C3 (48), giving 1;
    // note 62 has velocity but is not held and adds nothing.
    EXPECT_EQ (heldOf (60), 2);
    EXPECT_EQ (heldOf (48), 1);
    EXPECT_EQ (totalHeld(), 3);

    p.thaat = 10;
    e->buildStringSet (p);
    // Thaat 10 gives note 61 a course of its own, so the C4 pair splits into 1 and 1.
    EXPECT_EQ (heldOf (60), 1);
    EXPECT_EQ (heldOf (61), 1);
    EXPECT_EQ (heldOf (48), 1);
    EXPECT_EQ (totalHeld(), 3);

    p.thaat = 0;
    p.off_notes = 1;
    // With off_notes = 1, note 61 is counted against no course, so the total drops to 2.
    e->buildStringSet (p);
    EXPECT_EQ (heldOf (60), 1);
    EXPECT_EQ (heldOf (48), 1);
    EXPECT_EQ (totalHeld(), 2);
}

TEST (StringSet, ResetDoesNotRetune)
{
    auto e = preparedEngine();
    EngineParams p;
    p.sa = 7;
    p.intonation = 1;
    e->buildStringSet (p);
    const double before = e->courses[3].frequency;
    const int delay = e->courses[3].strings[1].lines[2].delay;
    // reset runs after a rebuild with a changed Sa and intonation, so keeping the frequency and
    // line delay shows that it clears state without retuning.
    e->reset();
    EXPECT_EQ (e->courses[3].frequency, before);
    EXPECT_EQ (e->courses[3].strings[1].lines[2].delay, delay);
    EXPECT_EQ (e->stringSet.tunings[0].note, 43); // G is Sa
}

TEST (StringSet, RebuildAndResetAllocateNothing)
{
    auto e = preparedEngine();
    EngineParams p;
    // The counter is created after the engine is prepared, so only rebuilds and resets inside the
    // loop are counted.
    const velmora::test::AllocationCounter counter;
    // Eleven rebuilds, each changing thaat, Sa and decay together, so slot counts, pitches and
    // loss designs all change on each pass.
    for (int thaat = 0; thaat <= 10; ++thaat)
    {
        p.thaat = thaat;
        p.sa = thaat;
        p.decay = 0.3f + 0.1f * static_cast<float> (thaat);
        e->buildStringSet (p);
        e->reset();
    }
    EXPECT_EQ (counter.count(), 0u);
}
