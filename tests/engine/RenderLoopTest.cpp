#include "AllpassDelay.h"
#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineFixture.h"
#include "SantoorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::test::preparedEngine;
using velmora::test::slotOf;

namespace
{
// Runs only the block-rate controls and the quiet count: a render call of no samples.
void controlsOnly (SantoorEngine& e)
{
    e.render (nullptr, nullptr, 0);
}

void renderCalls (SantoorEngine& e, int calls, int samples = 32)
{
    std::vector<float> l (static_cast<std::size_t> (samples)), r (static_cast<std::size_t> (samples));
    for (int i = 0; i < calls; ++i)
        e.render (l.data(), r.data(), samples);
}

// Whole samples of a waveguide's loop: its lines' and the one the tuning allpass holds.
int loopDelayOf (const velmora::StringWaveguide& s)
{
    return s.lines[0].delay + s.lines[1].delay + s.lines[2].delay + s.lines[3].delay + 1;
}
} // namespace

TEST (RenderLoop, HandDampingTargets)
{
    struct Case { float damping; float sustain; int held; int contact; float seconds; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0, 0, 0.0f },    // no damping: undamped
        { 0.5f, 0.0f, 0, 0, 1.58f },   // (1 - 0.5) x 3 + 0.08
        { 1.0f, 0.0f, 0, 0, 0.08f },
        { 0.02f, 0.0f, 0, 0, 3.02f },
        { 0.5f, 0.0f, 1, 0, 0.0f },    // a held key keeps its course open
        { 0.5f, 0.0f, 0, 10, 0.0f },   // so does a hammer still in contact
        { 0.5f, 0.0f, 0, -3, 1.58f },
        { 0.5f, 0.5f, 0, 0, 0.0f },    // pedal down
        { 0.5f, 0.49f, 0, 0, 1.58f },
    };
    for (const Case& k : cases)
    {
        EngineParams p;
        p.damping = k.damping;
        p.resonance = 0.0f;
        auto e = preparedEngine (48000.0, p);
        e->sustain = k.sustain;
        const int slot = slotOf (*e, 57);
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        c.heldNotes = k.held;
        c.hammer.contactSamplesLeft = k.contact;
        c.reflectionTarget = 0.5f;

        controlsOnly (*e);

        const double expected = k.seconds > 0.0f ? std::exp (-6.91 / (c.frequency * k.seconds)) : 1.0;
        EXPECT_NEAR (c.reflectionTarget, expected, 2e-7) << k.damping << " " << k.sustain << " " << k.held << " " << k.contact;
        if (k.damping == 1.0f)
        {
            EXPECT_NEAR (c.reflectionTarget, c.dampedReflection, 1e-6f);
        }
    }
}

TEST (RenderLoop, StruckCourseWakesEveryOtherCourseInSympathy)
{
    auto e = preparedEngine();
    const int struck = slotOf (*e, 60);
    e->strike (struck, 0.8f);
    controlsOnly (*e);

    double impedanceSum = 0.0;
    for (int i = 0; i < e->stringSet.count; ++i)
    {
        const StringCourse& c = e->courses[static_cast<std::size_t> (i)];
        EXPECT_TRUE (c.active) << i;
        EXPECT_EQ (c.struck, i == struck) << i;
        impedanceSum += c.impedance * (c.struck ? 3.0 : 1.0);
    }
    for (int i = e->stringSet.count; i < velmora::kCourseSlotCount; ++i)
        EXPECT_FALSE (e->courses[static_cast<std::size_t> (i)].active);

    const float k = 0.6f * 0.006f;
    EXPECT_FLOAT_EQ (e->bridgeCoupling, static_cast<float> (2.0 * k / (k * impedanceSum + 1.0)));
    EXPECT_GT (impedanceSum, 0.0);
}

TEST (RenderLoop, ASympatheticWaitEndsWhenTheCourseIsStoppedByAResetOrARetune)
{
    // A course woken in sympathy may not count as quiet for one period; stopped and struck again,
    // it starts without that wait, as a course of a fresh engine would.
    for (const bool retune : { false, true })
    {
        auto e = preparedEngine();
        e->strike (slotOf (*e, 60), 0.8f);
        controlsOnly (*e);
        const int other = slotOf (*e, 67);
        ASSERT_GT (e->courses[static_cast<std::size_t> (other)].quietWait, 0.0f);

        if (retune)
        {
            EngineParams p = e->currentParams;
            p.a4 = 450.0f;
            e->buildStringSet (p);
        }
        else
        {
            e->reset();
        }

        for (int i = 0; i < e->stringSet.count; ++i)
            EXPECT_EQ (e->courses[static_cast<std::size_t> (i)].quietWait, 0.0f) << i << (retune ? " after a retune" : " after a reset");

        e->strike (other, 0.5f);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (other)].quietWait, 0.0f);
    }
}

TEST (RenderLoop, WithoutResonanceNothingWakesAndNothingCouples)
{
    EngineParams p;
    p.resonance = 0.0f;
    auto e = preparedEngine (48000.0, p);
    e->strike (slotOf (*e, 60), 0.8f);
    renderCalls (*e, 3);
    int active = 0;
    for (const StringCourse& c : e->courses)
        active += c.active ? 1 : 0;
    EXPECT_EQ (active, 1);
    EXPECT_EQ (e->bridgeCoupling, 0.0f);
}

// A course set going by hand, never heard: nine quiet calls release it. Once it has been heard (a
// loud call or an open hammer window), quiet calls count only after a whole loop of quiet: C5's loop
// is about 92 host samples at 48 kHz, so three calls of 32 samples, after which nine quiet calls in a
// row release it. A loud call starts the wait again; empty calls do not run it down.
TEST (RenderLoop, QuietCoursesAreReleasedAfterNineQuietCalls)
{
    // 'q' a quiet call, 'L' a loud one, 'c' one with the hammer window still open, '0' an empty call.
    struct Case { const char* calls; int releasedAfter; };
    const Case cases[] = {
        { "qqqqqqqqqq", 9 },
        { "0000000000", 9 },
        { "qqqqLLLL", 0 },
        { "qqqqqLLLqqqqqqqqqqqqqqq", 20 },        // 8 + 3 + 9
        { "qqqqqqqqcccccqqqqqqqqqqqqqqq", 25 },   // 13 + 3 + 9
        { "LqqLqqqqqqqqqqqqqqq", 16 },            // 4 + 3 + 9
        { "LqqqqqqqqqqLqqqqqqqqqqqqqqq", 24 },    // 12 + 3 + 9
        { "L0000000000000000000000", 0 },
        { "L00000qqqqqqqqqqqqqqqq", 18 },         // 1 + 5 empty + 3 + 9
    };
    for (const Case& k : cases)
    {
        EngineParams p;
        p.resonance = 0.0f;
        auto e = preparedEngine (48000.0, p);
        const int slot = slotOf (*e, 72);
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        const double loop = 48000.0 / c.frequency;
        ASSERT_TRUE (loop > 66.0 && loop < 94.0) << loop;
        c.active = c.struck = true;
        c.bendTimeLeft = 0.5f;
        c.bendCents = 12.0f;
        c.bridgeForce = 1.0f;

        int releasedAfter = 0;
        for (int i = 0; k.calls[i] != 0 && releasedAfter == 0; ++i)
        {
            const char call = k.calls[i];
            c.hammer.contactSamplesLeft = call == 'c' ? 1000 : 0;
            if (call == 'L')
                c.peak = 1e-3f;
            if (call == '0')
                controlsOnly (*e);
            else
                renderCalls (*e, 1);
            if (! c.active)
                releasedAfter = i + 1;
        }
        EXPECT_EQ (releasedAfter, k.releasedAfter) << k.calls;
        if (releasedAfter > 0)
        {
            EXPECT_FALSE (c.struck);
            EXPECT_EQ (c.bridgeForce, 0.0f);
            EXPECT_EQ (c.bendCents, 0.0f);
            EXPECT_EQ (c.bendTimeLeft, 0.0f);
            EXPECT_TRUE (velmora::test::courseIsSilent (c));
        }
    }
}

// Bent down, a loop grows by up to an octave, and so does the quiet a heard course must keep.
TEST (RenderLoop, DownwardBendLengthensTheWaitForQuiet)
{
    for (const float bend : { 0.0f, -1.0f })
    {
        EngineParams p;
        p.resonance = 0.0f;
        auto e = preparedEngine (48000.0, p);
        e->bendTarget = e->bendSmoothed = bend;
        StringCourse& c = e->courses[static_cast<std::size_t> (slotOf (*e, 72))];
        e->strike (slotOf (*e, 72), 0.5f);
        c.hammer.contactSamplesLeft = 0;
        c.peak = 1e-3f;
        renderCalls (*e, 1);
        ASSERT_EQ (c.bendCents, bend * 200.0f);

        // Silence the strings so that every later call is quiet.
        c.clearStrings();
        int calls = 0;
        while (c.active && calls < 100)
        {
            renderCalls (*e, 1);
            ++calls;
        }
        // Three calls (or six, the loop doubled) of 92 or 184 samples' wait, then nine.
        EXPECT_EQ (calls, bend < 0.0f ? 6 + 9 : 3 + 9) << bend;
    }
}

TEST (RenderLoop, EmptyCallWritesNothing)
{
    auto e = preparedEngine();
    e->strike (slotOf (*e, 60), 1.0f);
    float left[4] = { 7.0f, 7.0f, 7.0f, 7.0f }, right[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    e->render (left, right, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (left[i] == 7.0f && right[i] == 7.0f);
}

TEST (RenderLoop, LowCourseRingsInSympathyAtCommonRates)
{
    // G2, the lowest course, has a loop of about 10 ms: longer than nine render calls of 32 samples.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto e = preparedEngine (rate);
        const int low = slotOf (*e, 43);
        ASSERT_EQ (low, 0);
        const StringCourse& c = e->courses[0];
        const float loopHostSamples = c.designs[0].period / static_cast<float> (e->oversample);
        ASSERT_GT (loopHostSamples, 9.0f * 32.0f) << rate;

        e->strike (slotOf (*e, 55), 1.0f); // the octave above
        float loudest = 0.0f;
        const int calls = static_cast<int> (rate / 32.0); // one second
        std::vector<float> l (32), r (32);
        for (int i = 0; i < calls; ++i)
        {
            e->render (l.data(), r.data(), 32);
            ASSERT_TRUE (c.active) << rate << " released after call " << i;
            EXPECT_FALSE (c.struck);
            loudest = std::max (loudest, c.previousPeak);
        }
        EXPECT_GT (loudest, 1e-4f) << rate;
        EXPECT_GT (c.previousPeak, 1e-6f) << rate;
    }
}

TEST (RenderLoop, GlideDecaysOnStruckCoursesAndVanishesInSympathy)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 64);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    e->strike (slot, 1.0f);
    const float glide = c.strikeGlideCents;
    ASSERT_GT (glide, 1.0f);
    renderCalls (*e, 1, 32);
    EXPECT_FLOAT_EQ (c.strikeGlideCents, glide * static_cast<float> (std::exp (-32.0 / (0.08 * 48000.0))));

    StringCourse& other = e->courses[static_cast<std::size_t> (slotOf (*e, 67))];
    ASSERT_TRUE (other.active && ! other.struck);
    other.strikeGlideCents = 3.0f;
    renderCalls (*e, 1, 32);
    EXPECT_EQ (other.strikeGlideCents, 0.0f);
}

TEST (RenderLoop, PitchBendIsSmoothedOverFiveMilliseconds)
{
    auto e = preparedEngine();
    e->bendTarget = 1.0f;
    renderCalls (*e, 1, 32);
    EXPECT_NEAR (e->bendSmoothed, 1.0 - std::exp (-32.0 / 240.0), 1e-6);
    renderCalls (*e, 80, 32); // about 50 ms: within 1e-4 it snaps to the target
    EXPECT_EQ (e->bendSmoothed, 1.0f);
}

TEST (RenderLoop, CentredWheelWithoutGlideRetunesNothing)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 60);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    e->strike (slot, 0.5f);
    renderCalls (*e, 1000); // the glide has gone
    ASSERT_LE (c.strikeGlideCents, 0.01f);
    ASSERT_EQ (c.appliedBendCents, c.bendCents);

    // Move the lines by hand: a call that re-tuned them would put them back.
    c.strings[1].lines[3].delay -= 1;
    c.strings[1].tuning.a1 = 0.125f;
    renderCalls (*e, 3);
    EXPECT_EQ (c.strings[1].tuning.a1, 0.125f);
    EXPECT_EQ (loopDelayOf (c.strings[1]), c.designs[1].loopDelay - 1);
}

// The glide after a stroke retunes the strings without moving a line while the tuning allpass can
// take it: C5 struck at half velocity (a glide of about a cent, a fifth of a sample at 192 kHz)
// keeps every line where the stroke put it, at every host rate, through the hammer's contact and
// the glide, while the allpass follows the glide. A line moved during the contact would move the
// strike point and click.
TEST (RenderLoop, TheStrikeGlideMovesNoLineOfAShortLoop)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        auto e = preparedEngine (rate);
        const int slot = slotOf (*e, 72);
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        e->strike (slot, 0.5f);
        ASSERT_GT (c.strikeGlideCents, 0.5f) << rate;
        const velmora::StringWaveguide* waves[] = { &c.strings[0], &c.strings[1], &c.strings[2], &c.polarisationLine };
        std::vector<int> struck;
        for (const auto* w : waves)
            for (const auto& line : w->lines)
                struck.push_back (line.delay);

        bool followed = false;
        for (int call = 0; call < 300; ++call)
        {
            renderCalls (*e, 1);
            std::vector<int> now;
            for (const auto* w : waves)
                for (const auto& line : w->lines)
                    now.push_back (line.delay);
            ASSERT_EQ (now, struck) << rate << " Hz, call " << call;
            followed = followed || c.strings[1].tuning.a1 != c.designs[1].tuningA1;
        }
        EXPECT_TRUE (followed) << rate;
    }
}

TEST (RenderLoop, FullDownwardBendOfTwelveSemitonesAddsAPeriod)
{
    EngineParams p;
    p.bend_range = 12.0f;
    auto e = preparedEngine (48000.0, p);
    const std::uint8_t down[3] = { 0xE0, 0x00, 0x00 };
    velmora::handleMidiMessage (*e, down, 3);
    renderCalls (*e, 80);
    ASSERT_EQ (e->bendSmoothed, -1.0f);

    const int slot = slotOf (*e, 72);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    e->strike (slot, 0.5f);
    EXPECT_EQ (c.bendCents, -1200.0f);
    c.strikeGlideCents = 0.0f;
    controlsOnly (*e);

    for (std::size_t k = 0; k < 3; ++k)
    {
        const auto& d = c.designs[k];
        const double D = d.loopDelay + static_cast<double> (d.frac) + static_cast<double> (d.period);
        EXPECT_EQ (loopDelayOf (c.strings[k]), static_cast<int> (std::floor (D - 0.5))) << k;
        EXPECT_NEAR (loopDelayOf (c.strings[k]) - d.loopDelay, d.period, 1.5) << k;
        // The tuning allpass delays by the fraction and one whole sample, 1.5 to 2.5 samples.
        const double delay = 1.0 + D - std::floor (D - 0.5);
        EXPECT_NEAR (velmora::test::allpassDelay (c.strings[k].tuning.a1, c.strings[k].tuning.a2, 1e-4), delay, 1e-5) << k;
    }
    EXPECT_EQ (c.appliedBendCents, -1200.0f);
}

// The longest loops any setting gives: A4 at 415 Hz, just intonation (up to 15.6 cents below equal
// temperament), the widest unison spread (an outer string up to 4.2 cents lower still), the longest
// decay and a full downward bend of an octave, with the strike point at either end of its range and
// the most variation. No line may cut its delay short to fit its ring: every loop comes out one
// period (of the unbent loop) longer than its design, the nut side is the strike point's share of
// the loop, and no delay sits at its ring's limit.
TEST (RenderLoop, EveryLineHoldsTheLongestLoopsAtEveryRate)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float strike : { 0.04f, 0.2f })
        {
            EngineParams p;
            p.a4 = 415.0f;
            p.thaat = 10;
            p.intonation = 0;
            p.spread = 2.0f;
            p.decay = 2.0f;
            p.variation = 1.0f;
            p.strike = strike;
            p.bend_range = 12.0f;
            auto e = preparedEngine (rate, p);
            ASSERT_EQ (e->stringSet.count, 44);
            const std::uint8_t down[3] = { 0xE0, 0x00, 0x00 };
            velmora::handleMidiMessage (*e, down, 3);
            for (int call = 0; call < 4000 && e->bendSmoothed != -1.0f; ++call)
                renderCalls (*e, 1);
            ASSERT_EQ (e->bendSmoothed, -1.0f) << rate;
            for (int slot = 0; slot < 44; ++slot)
                e->strike (slot, 1.0f);
            for (StringCourse& c : e->courses)
                c.strikeGlideCents = 0.0f;
            controlsOnly (*e);

            const double internal = rate < 80000.0 ? 2.0 * rate : rate;
            for (int slot = 0; slot < 44; ++slot)
            {
                const StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
                const auto where = [&] (const char* line) {
                    return std::string (line) + " of slot " + std::to_string (slot) + " at " + std::to_string (rate)
                         + " Hz, strike " + std::to_string (strike);
                };
                ASSERT_EQ (c.appliedBendCents, -1200.0f) << where ("course");
                const auto holds = [&] (const velmora::StringWaveguide& s, const velmora::StringDesign& d, const char* name) {
                    EXPECT_NEAR (loopDelayOf (s) - d.loopDelay, d.period, 1.5) << where (name);
                    for (const velmora::DelayLine& line : s.lines)
                        EXPECT_LT (line.delay, line.mask) << where (name);
                };
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const velmora::StringWaveguide& s = c.strings[k];
                    holds (s, c.designs[k], "string");
                    // The nut side keeps the strike point's share in time of the loop at 96 kHz:
                    // within a sample there, and what the other rate's loop differs from it by.
                    const double share = c.strikePosition * 0.5 * loopDelayOf (s);
                    EXPECT_NEAR (s.lines[0].delay, share, 2.0 + 0.01 * loopDelayOf (s) + internal / 96000.0) << where ("string");
                    EXPECT_EQ (s.lines[1].delay, s.lines[0].delay) << where ("string");
                }
                holds (c.polarisationLine, c.polarisationDesign, "polarisation line");
                holds (c.resonanceLine, c.resonanceDesign, "resonance line");
            }
        }
}
