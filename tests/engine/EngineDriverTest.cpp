/*
 * Tests the engine driver on engines built by preparedEngine. It covers which sample rates are
 * accepted, what preparation sets up and which parameter changes rebuild the string set. It also
 * covers how a block is cut into runs around events, how held keys are struck again at the mod
 * wheel's rate, and how raw MIDI and keyboard notes change the note states. Most tests read engine
 * fields directly after a call. The block tests compare samples bit for bit between the renderer
 * and the same steps done by hand.
 */
#include "AllocationCounter.h"
#include "EngineDriver.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::test::preparedEngine;
using velmora::test::slotOf;
using velmora::test::withoutVariation;

namespace
{
void send (SantoorEngine& e, std::initializer_list<std::uint8_t> bytes)
{
    // An exact-size heap copy, so that a read past the message is caught by the address sanitizer.
    const std::vector<std::uint8_t> message (bytes);
    velmora::handleMidiMessage (e, message.data(), static_cast<int> (message.size()));
}

// Records what a block walk asks for: "32" for a run of 32 samples, "E" for an event.
struct RecordingTarget
{
    // One entry per call, in order, later joined into a string such as "32,8,E,32,28".
    std::vector<std::string> steps;
    // Where the next run must start; renderRun fails the test if a run leaves a gap or overlaps
    // the one before.
    int nextStart = 0;

    void renderRun (int start, int length)
    {
        EXPECT_EQ (start, nextStart);
        nextStart = start + length;
        steps.push_back (std::to_string (length));
    }
    void handleEvent (const std::uint8_t*, int) { steps.push_back ("E"); }
};

std::string join (const std::vector<std::string>& steps)
{
    std::string s;
    for (const auto& step : steps)
        s += (s.empty() ? "" : ",") + step;
    return s;
}

} // namespace

TEST (EngineDriver, UsableSampleRates)
{
    struct Case { double rate; bool usable; };
    // The accepted range is positive and finite up to 768000 inclusive: denorm_min and 1.0 pass,
    // while 768000.5, zero, negatives, NaN and infinity fail.
    const Case cases[] = {
        { 44100.0, true }, { 1.0, true }, { 768000.0, true }, { 0.0, false }, { -48000.0, false },
        { 768000.5, false }, { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false }, { std::numeric_limits<double>::denorm_min(), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ (velmora::isUsableSampleRate (c.rate), c.usable) << c.rate;
}

TEST (EngineDriver, UnusableRateGivesNoEngineAndSizesNothing)
{
    // 1e6 is above the 768000 limit. The allocation count shows that a refused rate returns
    // nullptr before anything is allocated.
    for (const double rate : { 0.0, -1.0, 1e6, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        velmora::test::AllocationCounter allocations;
        EXPECT_EQ (velmora::prepareEngine (rate, EngineParams {}), nullptr) << rate;
        EXPECT_EQ (allocations.count(), 0u) << rate;
    }
}

TEST (EngineDriver, PreparationSetsTheRatesAndEveryPart)
{
    struct Case { double rate; int oversample; int contact; };
    // Oversampling is 2 below 80000 Hz and 1 from there up. Each contact length equals 0.004 of
    // the internal rate with the fraction dropped: 44100 × 2 × 0.004 = 352.8 gives 352, and 79999
    // × 2 × 0.004 = 639.992 gives 639.
    const Case cases[] = {
        { 44100.0, 2, 352 }, { 48000.0, 2, 384 }, { 79999.0, 2, 639 }, { 80000.0, 1, 320 }, { 96000.0, 1, 384 },
    };
    for (const Case& c : cases)
    {
        const auto e = preparedEngine (c.rate);
        EXPECT_EQ (e->sampleRate, c.rate);
        EXPECT_EQ (e->oversample, c.oversample);
        EXPECT_EQ (e->internalRate, c.rate * c.oversample);
        EXPECT_EQ (e->noiseRate, c.rate);
        EXPECT_EQ (e->output.sampleRate, c.rate);
        ASSERT_NE (e->output.reverbUnit, nullptr);
        EXPECT_EQ (e->output.reverbUnit->sampleRate, static_cast<float> (c.rate));
        EXPECT_EQ (e->bodyLeft.fft.size, 512);
        EXPECT_EQ (e->bodyRight.partitionCount, e->bodyLeft.partitionCount);
        EXPECT_EQ (e->stringSet.count, 26);
        for (const StringCourse& course : e->courses)
        {
            // The hammer steps at the internal rate, so at 44100 Hz its time step is 1 / 88200.
            EXPECT_EQ (course.hammer.timeStep, 1.0 / (c.rate * c.oversample));
            EXPECT_FALSE (course.strings[0].lines[2].buffer.empty());
        }
        const int slot = slotOf (*e, 60);
        e->strike (slot, 0.5f);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (slot)].hammer.contactSamplesLeft, c.contact);
    }

    // With default parameters, volume 0 gives the bare 0.53 gain, as OutputGainFromVolume also
    // checks.
    const auto e48 = preparedEngine (48000.0);
    EXPECT_EQ (e48->bodyLeft.partitionCount, 75);
    EXPECT_EQ (e48->output.lastRoom, 0.4f);       // the parameters were applied
    EXPECT_EQ (e48->outputGain, 0.53f);
}

TEST (EngineDriver, PreparationAppliesTheGivenParameters)
{
    EngineParams p;
    p.sa = 2;
    p.thaat = 10;
    p.volume = -6.0f;
    p.room = 0.9f;
    p.eq_low = 3.0f;
    const auto e = preparedEngine (48000.0, p);
    // The stored parameters must equal p byte for byte.
    EXPECT_EQ (std::memcmp (&e->currentParams, &p, sizeof p), 0);
    EXPECT_EQ (e->stringSet.count, 44);
    // 10^(-6 × 0.05) ≈ 0.501, so the gain is about 0.266. The test repeats the same float
    // expression, so the comparison can be exact.
    EXPECT_EQ (e->outputGain, std::pow (10.0f, -6.0f * 0.05f) * 0.53f);
    EXPECT_EQ (e->output.lastRoom, 0.9f);
    EXPECT_EQ (e->output.lastLowDb, 3.0f);
}

TEST (EngineDriver, OnlyTuningFieldsRebuildTheStringSet)
{
    struct Case { const char* field; void (*change) (EngineParams&); bool rebuilds; };
    // A change to any tuning field rebuilds, a NaN a4 included. Changes to the tone, mix,
    // dynamics, output and bend fields must not rebuild.
    const Case cases[] = {
        { "a4", [] (EngineParams& p) { p.a4 = 442.0f; }, true },
        { "sa", [] (EngineParams& p) { p.sa = 5; }, true },
        { "thaat", [] (EngineParams& p) { p.thaat = 3; }, true },
        { "intonation", [] (EngineParams& p) { p.intonation = 1; }, true },
        { "off_notes", [] (EngineParams& p) { p.off_notes = 1; }, true },
        { "spread", [] (EngineParams& p) { p.spread = 0.5f; }, true },
        { "decay", [] (EngineParams& p) { p.decay = 1.5f; }, true },
        { "strike", [] (EngineParams& p) { p.strike = 0.1f; }, true },
        { "a4 NaN", [] (EngineParams& p) { p.a4 = std::numeric_limits<float>::quiet_NaN(); }, true },
        { "tone", [] (EngineParams& p) { p.tone = 0.5f; }, false },
        { "resonance", [] (EngineParams& p) { p.resonance = 1.0f; }, false },
        { "reverb", [] (EngineParams& p) { p.reverb = 1.0f; }, false },
        { "room", [] (EngineParams& p) { p.room = 0.0f; }, false },
        { "variation", [] (EngineParams& p) { p.variation = 0.1f; }, false },
        { "roll_speed", [] (EngineParams& p) { p.roll_speed = 1.5f; }, false },
        { "damping", [] (EngineParams& p) { p.damping = 1.0f; }, false },
        { "stroke", [] (EngineParams& p) { p.stroke = 0.0f; }, false },
        { "vel_curve", [] (EngineParams& p) { p.vel_curve = 1.0f; }, false },
        { "volume", [] (EngineParams& p) { p.volume = 12.0f; }, false },
        { "width", [] (EngineParams& p) { p.width = 0.0f; }, false },
        { "eq_low", [] (EngineParams& p) { p.eq_low = -12.0f; }, false },
        { "eq_high", [] (EngineParams& p) { p.eq_high = 12.0f; }, false },
        { "bend_range", [] (EngineParams& p) { p.bend_range = 12.0f; }, false },
        { "bend_time", [] (EngineParams& p) { p.bend_time = 4.0f; }, false },
    };
    for (const Case& c : cases)
    {
        auto e = preparedEngine();
        e->courses[0].appliedBendCents = 0.0f; // every rebuild marks its courses with 1e9
        EngineParams p;
        c.change (p);
        // The marker was cleared just before, so a value of 1e9 afterwards can only come from a
        // rebuild in this call.
        e->applyParams (p);
        EXPECT_EQ (e->courses[0].appliedBendCents == 1e9f, c.rebuilds) << c.field;
    }
}

TEST (EngineDriver, ThaatIsClampedAfterTheComparison)
{
    auto e = preparedEngine();
    EngineParams p;
    // 15 must be stored as 10, and -4 below must be stored as 0.
    p.thaat = 15;
    e->applyParams (p);
    EXPECT_EQ (e->currentParams.thaat, 10);
    EXPECT_EQ (e->stringSet.count, 44);
    p.thaat = -4;
    e->applyParams (p);
    EXPECT_EQ (e->currentParams.thaat, 0);
}

TEST (EngineDriver, OutputGainFromVolume)
{
    struct Case { float volume; float gain; };
    // The gain is 10^(volume / 20) × 0.53: -24 dB gives 0.0631 × 0.53 ≈ 0.03344, and +12 dB gives
    // 3.981 × 0.53 ≈ 2.110.
    for (const Case c : { Case { 0.0f, 0.53f }, Case { -24.0f, 0.0334414f }, Case { 12.0f, 2.1099f }, Case { 6.0f, 1.05747f } })
    {
        auto e = preparedEngine();
        EngineParams p;
        p.volume = c.volume;
        e->applyParams (p);
        EXPECT_NEAR (e->outputGain, c.gain, 1e-4f) << c.volume;
        EXPECT_EQ (e->outputGain, std::pow (10.0f, c.volume * 0.05f) * 0.53f);
    }
}

TEST (EngineDriver, BlockIsCutIntoRunsAtEvents)
{
    struct Case { int samples; std::vector<int> events; const char* steps; };
    // Runs are at most 32 samples long. An event at 40 splits the block into 32 and 8 before it.
    // Events at or below 0 come before any run, and events at or past the end come after the last
    // run. Repeated positions give back-to-back events with no empty run, and 33 after 32 gives a
    // 1-sample run. A block of zero or fewer samples renders nothing but still handles its events.
    const Case cases[] = {
        { 100, {}, "32,32,32,4" },
        { 100, { 40 }, "32,8,E,32,28" },
        { 100, { -5, 0 }, "E,E,32,32,32,4" },
        { 100, { 100, 250 }, "32,32,32,4,E,E" },
        { 64, { 32, 32, 33 }, "32,E,E,1,E,31" },
        { 5, {}, "5" },
        { 0, { 0 }, "E" },
        { -3, { 7 }, "E" },
    };
    for (const Case& c : cases)
    {
        RecordingTarget target;
        velmora::BlockWalk<RecordingTarget> walk (target, c.samples);
        // Every case passes its positions in non-decreasing order.
        for (const int position : c.events)
            walk.handleEvent (position, nullptr, 0);
        walk.finish();
        walk.finish(); // a second finish has nothing left to render
        EXPECT_EQ (join (target.steps), c.steps) << c.samples;
    }
}

TEST (EngineDriver, BlockRendererRollsAndRendersEachRun)
{
    // The renderer's runs, done by hand, give the same samples bit for bit.
    auto a = preparedEngine();
    auto b = preparedEngine();
    // Controller 1 at 127 sets the mod wheel to full before the note-on, so the held note rolls.
    const std::uint8_t wheel[3] = { 0xB0, 1, 127 };
    const std::uint8_t note[3] = { 0x90, 62, 90 };
    for (SantoorEngine* e : { a.get(), b.get() })
    {
        velmora::handleMidiMessage (*e, wheel, 3);
        velmora::handleMidiMessage (*e, note, 3);
        // Both engines get the same countdown, so the roll stroke falls at the same point in each.
        e->noteStates[62].rollCountdown = 40;
    }

    const std::uint8_t other[3] = { 0x90, 67, 70 };
    std::vector<float> la (100), ra (100), lb (100), rb (100);
    velmora::BlockRenderer renderer (*a, la.data(), ra.data(), 100);
    renderer.handleEvent (40, other, 3);
    renderer.finish();

    int start = 0;
    // Each hand-made run rolls held notes for k samples and then renders them. The second note-on
    // is sent between the 8-sample run and the next one, at sample 40.
    auto run = [&] (int k) {
        b->rollHeldNotes (k);
        b->render (lb.data() + start, rb.data() + start, k);
        start += k;
    };
    run (32);
    run (8);
    velmora::handleMidiMessage (*b, other, 3);
    run (32);
    run (28);

    EXPECT_EQ (a->strikeCounter, 3u); // note, roll after 40 samples, other note
    EXPECT_EQ (std::memcmp (la.data(), lb.data(), la.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (ra.data(), rb.data(), ra.size() * sizeof (float)), 0);
}

TEST (EngineDriver, RollStrikesHeldKeysAtTheWheelsRate)
{
    struct Case { int wheel; float rollSpeed; int interval; };
    // The interval is 48000 / (strokes a second × roll_speed), with 6 + 10 × wheel / 127 strokes a
    // second. Wheel 64 gives 11.04 strokes, so 4348 samples. Wheel 127 at 1.5 gives 24, so 2000.
    // Wheel 3 at 0.5 gives 3.118, so 15393.
    const Case cases[] = {
        { 127, 1.0f, 3000 },  // 16 strokes a second at 48 kHz
        { 64, 1.0f, 4348 },   // 6 + 10 x 64/127 a second
        { 127, 1.5f, 2000 },
        { 3, 0.5f, 15393 },   // just above the threshold: 6.24 a second at half speed
    };
    for (const Case& c : cases)
    {
        EngineParams p = withoutVariation();
        p.roll_speed = c.rollSpeed;
        auto e = preparedEngine (48000.0, p);
        send (*e, { 0xB0, 1, static_cast<std::uint8_t> (c.wheel) });
        send (*e, { 0x90, 60, 100 });
        EXPECT_EQ (e->noteStates[60].rollCountdown, c.interval);

        // Re-strikes fall on the start of the first 32-sample run that reaches the countdown.
        std::vector<int> strokeRuns;
        std::vector<float> l (32), r (32);
        // Enough runs to cover three intervals and two more, so at least two repeat strokes should
        // be seen.
        const int runs = (3 * c.interval) / 32 + 2;
        for (int i = 0; i < runs; ++i)
        {
            const auto before = e->strikeCounter;
            velmora::BlockRenderer renderer (*e, l.data(), r.data(), 32);
            renderer.finish();
            if (e->strikeCounter != before)
                strokeRuns.push_back (i);
        }
        ASSERT_GE (strokeRuns.size(), 2u) << c.wheel;
        // For a 3000-sample interval the countdown runs out in run 93, which covers samples 2976
        // to 3007, since (3000 + 31) / 32 - 1 = 93.
        EXPECT_EQ (strokeRuns[0], (c.interval + 31) / 32 - 1) << c.wheel;
        // The next interval is shortened by the first one's overshoot. For 3000 that gives 3000 -
        // 3008 + 3000 = 2992, which takes 94 more runs, so the second stroke is expected in run
        // 187.
        const int second = c.interval - 32 * (strokeRuns[0] + 1) + c.interval;
        EXPECT_EQ (strokeRuns[1], strokeRuns[0] + (second + 31) / 32) << c.wheel;
    }
}

TEST (EngineDriver, WheelBelowThresholdHoldsTheCountdown)
{
    auto e = preparedEngine (48000.0, withoutVariation());
    send (*e, { 0xB0, 1, 2 }); // 2/127, below 0.02
    send (*e, { 0x90, 60, 100 });
    const int start = e->noteStates[60].rollCountdown;
    const auto strokes = e->strikeCounter;
    e->rollHeldNotes (32);
    e->rollHeldNotes (32);
    EXPECT_EQ (e->noteStates[60].rollCountdown, start);
    EXPECT_EQ (e->strikeCounter, strokes);

    // 3/127 ≈ 0.0236 is above the threshold, so the countdown moves again by the full 32 samples.
    send (*e, { 0xB0, 1, 3 });
    e->rollHeldNotes (32);
    EXPECT_EQ (e->noteStates[60].rollCountdown, start - 32);
}

TEST (EngineDriver, RollStrokeHasEightyFivePercentOfTheVelocity)
{
    auto rolled = preparedEngine (48000.0, withoutVariation());
    send (*rolled, { 0xB0, 1, 127 });
    send (*rolled, { 0x90, 60, 100 });
    // A countdown of 1 makes the next rollHeldNotes call fire the roll stroke at once.
    rolled->noteStates[60].rollCountdown = 1;
    rolled->rollHeldNotes (1);

    auto direct = preparedEngine (48000.0, withoutVariation());
    const int slot = slotOf (*direct, 60);
    direct->strike (slot, 0.0f); // the same hammer turn
    // The roll stroke's velocity is the held note's 100/127 scaled by 0.85.
    direct->strike (slot, (100.0f / 127.0f) * 0.85f);
    EXPECT_EQ (rolled->courses[static_cast<std::size_t> (slot)].hammer.velocity, direct->courses[static_cast<std::size_t> (slot)].hammer.velocity);
    // One stroke comes from the note-on and one from the roll.
    EXPECT_EQ (rolled->strikeCounter, 2u);
}

TEST (EngineDriver, PitchBendValues)
{
    struct Case { std::uint8_t lsb; std::uint8_t msb; float bend; };
    // The bend is (msb × 128 + lsb − 8192) / 8192: 0x7F 0x7F gives 16383, so 8191/8192, and msb
    // 0x60 gives 12288, so 0.5. The range reaches −1 but not +1.
    const Case cases[] = {
        { 0x7F, 0x7F, 8191.0f / 8192.0f }, { 0x00, 0x00, -1.0f }, { 0x00, 0x40, 0.0f },
        { 0x7F, 0x3F, -1.0f / 8192.0f },   { 0x00, 0x60, 0.5f },  { 0x00, 0x20, -0.5f },
    };
    for (const Case& c : cases)
    {
        auto e = preparedEngine();
        send (*e, { 0xE3, c.lsb, c.msb }); // any channel
        EXPECT_EQ (e->bendTarget, c.bend) << int (c.lsb) << " " << int (c.msb);
    }
}

TEST (EngineDriver, NotesCountTheirKeysOnce)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 60);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];

    send (*e, { 0x90, 60, 100 });
    // The same key on channel 2 counts as already held. heldNotes stays 1, but the key is struck
    // again and takes the new velocity.
    send (*e, { 0x91, 60, 80 });
    EXPECT_EQ (c.heldNotes, 1);
    EXPECT_EQ (e->noteStates[60].velocity, 80.0f * (1.0f / 127.0f));
    EXPECT_EQ (e->strikeCounter, 2u);
    send (*e, { 0x80, 60, 0 });
    EXPECT_EQ (c.heldNotes, 0);
    EXPECT_FALSE (e->noteStates[60].held);

    // Snap: 61 (C#) and 60 share course C; a note-on of velocity 0 is a release.
    send (*e, { 0x90, 60, 100 });
    send (*e, { 0x90, 61, 100 });
    EXPECT_EQ (c.heldNotes, 2);
    send (*e, { 0x90, 61, 0 });
    EXPECT_EQ (c.heldNotes, 1);
    EXPECT_EQ (e->noteStates[61].velocity, 100.0f / 127.0f); // the release keeps the velocity

    // All notes off lets every key go; a later note-off changes nothing.
    send (*e, { 0xB0, 64, 127 });
    send (*e, { 0xB0, 123, 0 });
    EXPECT_EQ (c.heldNotes, 0);
    EXPECT_FALSE (e->noteStates[60].held);
    EXPECT_EQ (e->sustain, 0.0f);
    EXPECT_TRUE (c.active); // the strings ring on
    send (*e, { 0x80, 60, 0 });
    EXPECT_EQ (c.heldNotes, 0);
}

TEST (EngineDriver, MutedNoteIsHeldButStrikesNothing)
{
    EngineParams p;
    // off_notes 1 leaves note 61 without a stroke in the test below.
    p.off_notes = 1;
    auto e = preparedEngine (48000.0, p);
    send (*e, { 0x90, 61, 100 });
    EXPECT_TRUE (e->noteStates[61].held);
    EXPECT_EQ (e->strikeCounter, 0u);
    EXPECT_NE (e->strikeRng, 0x5A2700u); // the countdown still drew
}

TEST (EngineDriver, MessagesThatAreIgnored)
{
    auto e = preparedEngine();
    const auto rng = e->strikeRng;
    // 0x80 has its top bit set, so it is not a valid note number.
    send (*e, { 0x90, 0x80, 100 });  // note number out of range
    send (*e, { 0x80, 0xC0, 0 });
    send (*e, { 0x90, 60 });         // cut short
    send (*e, { 0xE0, 0x00 });
    send (*e, { 0xB0, 1 });
    send (*e, { 0xC0, 5 });          // program change
    send (*e, { 0xD0, 100 });        // channel pressure
    send (*e, { 0xA0, 60, 100 });    // poly aftertouch
    send (*e, { 0xF8 });             // clock
    // A system exclusive message that carries note-on bytes inside it must not play a note.
    send (*e, { 0xF0, 0x7E, 0x90, 60, 100, 0xF7 });
    send (*e, { 0x3C, 0x64 });       // data bytes without status
    send (*e, { 0xB0, 7, 100 });     // volume controller
    // A null pointer and a zero length must both be ignored.
    velmora::handleMidiMessage (*e, nullptr, 3);
    const std::uint8_t on[3] = { 0x90, 60, 100 };
    velmora::handleMidiMessage (*e, on, 0);

    // The random state is also unchanged, so none of these messages reached the strike path.
    EXPECT_EQ (e->strikeRng, rng);
    EXPECT_EQ (e->strikeCounter, 0u);
    EXPECT_EQ (e->bendTarget, 0.0f);
    EXPECT_EQ (e->modWheel, 0.0f);
    for (const auto& n : e->noteStates)
        EXPECT_FALSE (n.held);
}

TEST (EngineDriver, ControllerValues)
{
    struct Case { std::uint8_t number; std::uint8_t value; float wheel; float pedal; };
    // Values are divided by 127, with the wheel clamped to 1, so 200 gives 1.0. The channel nibble
    // is ignored: 0xB5 is channel 6.
    const Case cases[] = {
        { 1, 127, 1.0f, 0.0f }, { 1, 64, 64.0f / 127.0f, 0.0f }, { 1, 200, 1.0f, 0.0f },
        { 64, 63, 0.0f, 63.0f / 127.0f }, { 64, 64, 0.0f, 64.0f / 127.0f }, { 64, 0, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        auto e = preparedEngine();
        send (*e, { 0xB5, c.number, c.value });
        EXPECT_EQ (e->modWheel, c.wheel);
        EXPECT_EQ (e->sustain, c.pedal);
    }
    // 63 leaves the pedal up, 64 puts it down.
    EXPECT_LT (63.0f / 127.0f, 0.5f);
    EXPECT_GE (64.0f / 127.0f, 0.5f);
}

TEST (EngineDriver, KeyboardNotesBecomeChannelOneMessages)
{
    struct Case { std::int32_t note; float velocity; int key; int midiVelocity; };
    // Velocity × 127 is rounded half to even and clamped to 127: 0.5 gives 63.5 → 64, 0.3 gives
    // 38.1 → 38, and 1.5 clamps to 127. Only the note's low seven bits are used, so 200 gives 72
    // and −68 gives 60. Anything that rounds to 0, NaN included, becomes a release.
    const Case cases[] = {
        { 60, 1.0f, 60, 127 },
        { 60, 1.5f, 60, 127 },
        { 62, 0.5f, 62, 64 },                   // 63.5: halves go to even
        { 64, 62.5f / 127.0f, 64, 62 },         // 62.5 to even
        { 65, 0.3f, 65, 38 },
        { 200, 0.8f, 72, 102 },                 // low seven bits
        { -68, 0.8f, 60, 102 },
        { 60, 0.001f, 60, 0 },                  // rounds to 0: a release
        { 60, 0.0f, 60, 0 },
        { 60, -1.0f, 60, 0 },
        { 60, std::numeric_limits<float>::quiet_NaN(), 60, 0 },
    };
    for (const Case& c : cases)
    {
        auto e = preparedEngine();
        // The key is first marked held at velocity 0.25, so a release can be seen clearing held
        // while keeping that velocity.
        e->noteStates[static_cast<std::size_t> (c.key)].held = true;
        e->noteStates[static_cast<std::size_t> (c.key)].velocity = 0.25f;
        velmora::playKeyboardNote (*e, { c.note, c.velocity });
        const auto& state = e->noteStates[static_cast<std::size_t> (c.key)];
        if (c.midiVelocity > 0)
        {
            EXPECT_TRUE (state.held) << c.note << " " << c.velocity;
            EXPECT_EQ (state.velocity, static_cast<float> (c.midiVelocity) * (1.0f / 127.0f)) << c.note << " " << c.velocity;
            EXPECT_EQ (e->strikeCounter, 1u);
        }
        else
        {
            EXPECT_FALSE (state.held) << c.velocity;
            EXPECT_EQ (state.velocity, 0.25f);
            EXPECT_EQ (e->strikeCounter, 0u);
        }
    }
}
