/*
 * Tests the hammer stroke, the stroke-noise voices and the felt contact solver. Most engine tests
 * build an engine with preparedEngine, find a course with slotOf, call strike and then read the
 * course's hammer, weights, delays, glide and bend fields directly. The StrokeNoise tests drive
 * single voices through start and process, or a voice array through addStrokeNoise and
 * chooseStrokeVoice. The HammerContact tests call solveContactForce alone and check that its
 * result satisfies the felt law it solves.
 */
#include "EngineFixture.h"
#include "HammerContact.h"
#include "SantoorEngine.h"
#include "StrokeNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;
using velmora::StrokeNoise;
using velmora::test::preparedEngine;
using velmora::test::slotOf;
using velmora::test::withoutVariation;

TEST (HammerStrike, SpeedFollowsVelocityThroughTheCurve)
{
    // Expected hammer speed for each velocity and curve: velocity 0 gives 0.25 and 1 gives 3.5,
    // values outside 0..1 strike as the nearest end, and curve 1 raises velocity 0.5 from 1.81 to
    // 2.93.
    struct Case { float velocity; float curve; double speed; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.25 },
        { 0.5f, 0.0f, 1.809406038850097 },
        { 1.0f, 0.0f, 3.5 },
        { 0.5f, 1.0f, 2.926327517698482 },   // a positive curve makes soft notes louder
        { 0.5f, -1.0f, 0.6558768372544516 },
        { 0.25f, 0.5f, 1.3563916122419273 },
        { 1.5f, 0.0f, 3.5 },                 // above 1 strikes as 1
        { -0.5f, 0.0f, 0.25 },
        { 1.0f, 1.0f, 3.5 },
    };
    for (const Case& c : cases)
    {
        // Variation is off so the speed is the curve's value alone; with variation it is scattered
        // by up to 8 % times the variation, as checked further down.
        EngineParams p = withoutVariation();
        p.vel_curve = c.curve;
        auto e = preparedEngine (48000.0, p);
        const int slot = slotOf (*e, 60);
        e->strike (slot, c.velocity);
        const auto& h = e->courses[static_cast<std::size_t> (slot)].hammer;
        EXPECT_NEAR (h.velocity, c.speed, 1e-12) << c.velocity << " curve " << c.curve;
        // The hammer starts one time step's travel short of the string, with no force or contact
        // samples yet and the felt exponent 1.5 used by solveContactForce.
        EXPECT_EQ (h.position, -h.velocity * h.timeStep);
        EXPECT_EQ (h.stringPosition, 0.0);
        EXPECT_EQ (h.force, 0.0);
        EXPECT_EQ (h.contactSampleCount, 0);
        EXPECT_EQ (h.exponent, 1.5);
    }
}

TEST (HammerStrike, SuccessiveStrikesAlternateBetweenTwoHammers)
{
    EngineParams p = withoutVariation();
    p.tone = 0.5f;
    auto e = preparedEngine (48000.0, p);
    // Expected nominal felt stiffness at tone 0.5: 10^0.3 × 2e6, about 2.0e6.
    const double felt = std::pow (10.0, 0.3) * 2000000.0;
    struct Case { int note; double mass; double stiffness; };
    // Odd strikes use mass 0.0011 and stiffness × 1.15, even strikes mass 0.00092 and × 0.9,
    // counted over the engine and not per note: note 60 struck twice and note 48 struck twice
    // still alternate.
    const Case strokes[] = {
        { 60, 0.0011, felt * 1.15 }, { 62, 0.00092, felt * 0.9 }, { 60, 0.0011, felt * 1.15 },
        { 48, 0.00092, felt * 0.9 }, { 48, 0.0011, felt * 1.15 },
    };
    for (const Case& c : strokes)
    {
        const int slot = slotOf (*e, c.note);
        e->strike (slot, 0.8f);
        const auto& h = e->courses[static_cast<std::size_t> (slot)].hammer;
        EXPECT_EQ (h.mass, c.mass) << e->strikeCounter;
        EXPECT_NEAR (h.stiffness, c.stiffness, c.stiffness * 1e-12) << e->strikeCounter;
    }
    EXPECT_EQ (e->strikeCounter, 5u);
}

TEST (HammerStrike, ContactWindowLastsFourMilliseconds)
{
    struct Case { double hostRate; std::int32_t samples; };
    // The window is truncated from 4 ms at the internal rate: 96 kHz gives 384 samples at both 48
    // and 96 kHz hosts, 88.2 kHz gives 352.8 → 352, and 192 kHz gives 768.
    const Case cases[] = { { 48000.0, 384 }, { 96000.0, 384 }, { 44100.0, 352 }, { 88200.0, 352 }, { 192000.0, 768 } };
    for (const Case& c : cases)
    {
        auto e = preparedEngine (c.hostRate);
        const int slot = slotOf (*e, 72);
        e->strike (slot, 0.5f);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (slot)].hammer.contactSamplesLeft, c.samples) << c.hostRate;
    }
}

TEST (HammerStrike, WithoutVariationTheStrokeIsNominal)
{
    auto e = preparedEngine (48000.0, withoutVariation());
    const int slot = slotOf (*e, 67);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    e->strike (slot, 1.0f);

    // Without variation each string gets full hammer weight, no delay and the exact strike target.
    EXPECT_EQ (c.hammerWeight, (std::array<float, 3> { 1.0f, 1.0f, 1.0f }));
    EXPECT_EQ (c.hammerWeightSum, 3.0f);
    EXPECT_EQ (c.strikeDelay, (std::array<std::int32_t, 3> { 0, 0, 0 }));
    EXPECT_EQ (c.strikePosition, c.strikeTarget);
    for (const auto& s : c.strings)
        EXPECT_EQ (s.strikePosition, c.strikeTarget);
    EXPECT_TRUE (c.active && c.struck);
    EXPECT_EQ (c.quietBlocks, 0);
    EXPECT_EQ (c.reflectionTarget, 1.0f);
    EXPECT_EQ (c.appliedBendCents, 1e9f);
}

TEST (HammerStrike, VariationScattersTheStrokeWithinItsBounds)
{
    // Bounds at variation 0.7: weights above 0.72, delay at most 96000 × 0.0006 × 0.7 = 40.32
    // samples, strike point within 10.5 % of its target and speed within 5.6 % of 3.5.
    auto e = preparedEngine (48000.0); // variation 0.7
    const double maxDelay = 96000.0 * 0.0006 * 0.7;
    for (int stroke = 0; stroke < 200; ++stroke)
    {
        const int slot = stroke % e->stringSet.count;
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        // Zeroing the peaks makes the course count as silent, so each strike draws a new strike
        // point; a sounding course keeps its own, as RingingCourseKeepsItsStrikePointAndLines
        // shows.
        c.peak = c.previousPeak = 0.0f;
        e->strike (slot, 1.0f);

        float sum = 0.0f;
        for (const float w : c.hammerWeight)
        {
            EXPECT_GT (w, 1.0f - 0.4f * 0.7f - 1e-6f);
            EXPECT_LE (w, 1.0f);
            sum += w;
        }
        EXPECT_EQ (c.hammerWeightSum, sum);
        // String 0 is never delayed: only strings 1 and 2 arrive late.
        EXPECT_EQ (c.strikeDelay[0], 0);
        for (std::size_t k = 1; k < 3; ++k)
            EXPECT_TRUE (c.strikeDelay[k] >= 0 && c.strikeDelay[k] + c.strikeFraction[k] <= maxDelay);
        EXPECT_LE (std::abs (c.strikePosition / c.strikeTarget - 1.0), 0.15 * 0.7 + 1e-9);
        const double speed = c.hammer.velocity;
        EXPECT_LE (std::abs (speed / 3.5 - 1.0), 0.08 * 0.7 + 1e-9);
    }
}

// The hammer reaches strings 1 and 2 up to 0.6 ms late, scaled by the variation, and the same
// strokes at every host rate give the same delays in time: whole samples and a fraction of one more
// at each internal rate. Whole samples alone would move each delay by up to a sample apart at each
// rate, which at 4 kHz turns the unison strings' sum by up to 16 degrees against each other.
TEST (HammerStrike, StrikeDelaysAreTheSameTimeAtEveryRate)
{
    const double rates[] = { 48000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    std::vector<double> at48k; // seconds, strings 1 and 2 of each stroke
    double latest = 0.0;
    for (const double rate : rates)
    {
        auto e = preparedEngine (rate); // variation 0.7
        const double internal = e->internalRate;
        std::size_t i = 0;
        for (int stroke = 0; stroke < 60; ++stroke)
        {
            // Stepping by 7 visits the slots in the same order at every rate, so the draws line up
            // between engines.
            const int slot = (stroke * 7) % e->stringSet.count;
            StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
            e->strike (slot, 0.8f);
            EXPECT_EQ (c.strikeDelay[0], 0);
            EXPECT_EQ (c.strikeFraction[0], 0.0f);
            for (std::size_t k = 1; k < 3; ++k, ++i)
            {
                ASSERT_GE (c.strikeFraction[k], 0.0f);
                ASSERT_LT (c.strikeFraction[k], 1.0f);
                // Whole delay samples plus the fraction, divided by the internal rate, give the
                // delay in seconds that is compared across rates.
                const double seconds = (c.strikeDelay[k] + static_cast<double> (c.strikeFraction[k])) / internal;
                EXPECT_LE (seconds, 0.0006 * 0.7);
                latest = std::max (latest, seconds);
                // The first rate, 48 kHz, records the reference; each later rate must match it
                // stroke for stroke to within a nanosecond.
                if (rate == rates[0])
                    at48k.push_back (seconds);
                else
                    EXPECT_NEAR (seconds, at48k[i], 1e-9) << rate << " Hz, stroke " << stroke << ", string " << k;
            }
        }
    }
    // 120 draws spread over the whole range.
    EXPECT_GT (latest, 0.0006 * 0.7 * 0.9);
}

TEST (HammerStrike, RingingCourseKeepsItsStrikePointAndLines)
{
    auto e = preparedEngine();
    const int slot = slotOf (*e, 64);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
    // An unusual strike point and a nonzero previous peak make the course count as still sounding,
    // so the strike must leave the point and the delay lines as they are.
    c.strikePosition = 0.123;
    for (auto& s : c.strings)
        s.strikePosition = 0.123;
    const int delays[] = { c.strings[0].lines[0].delay, c.strings[1].lines[0].delay, c.strings[2].lines[0].delay };
    c.previousPeak = 0.5f; // still sounding

    e->strike (slot, 0.7f);

    EXPECT_EQ (c.strikePosition, 0.123);
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (c.strings[k].strikePosition, 0.123);
        EXPECT_EQ (c.strings[k].lines[0].delay, delays[k]);
    }
}

TEST (HammerStrike, GlideAccumulatesUpToSixCents)
{
    auto e = preparedEngine (48000.0, withoutVariation());
    const int slot = slotOf (*e, 55);
    StringCourse& c = e->courses[static_cast<std::size_t> (slot)];

    e->strike (slot, 0.5f);
    // s = 1.8094 / 3.5 ≈ 0.517, so one strike adds 6 × 0.267 ≈ 1.60 cents and a second makes 3.21;
    // at velocity 1, s = 1 and the total stops at 6.
    const float s = static_cast<float> (1.809406038850097 / 3.5);
    EXPECT_NEAR (c.strikeGlideCents, 6.0f * s * s, 1e-5f);
    e->strike (slot, 0.5f);
    EXPECT_NEAR (c.strikeGlideCents, 12.0f * s * s, 1e-5f);
    for (int i = 0; i < 10; ++i)
    {
        e->strike (slot, 1.0f);
        EXPECT_LE (c.strikeGlideCents, 6.0f);
    }
    EXPECT_EQ (c.strikeGlideCents, 6.0f);
}

TEST (HammerStrike, GlideIsTakenFromTheSpeedInSinglePrecision)
{
    // s = speed / 3.5 in float: the speed rounded to float first, then divided by 3.5f. Dividing in
    // double and rounding the quotient differs in the last bits for many strikes; the table holds such.
    EngineParams p = withoutVariation();
    // Counts strikes where dividing in double first would change the glide; at least one must
    // exist, otherwise the exact comparison above could not tell the two roundings apart.
    int differFromDouble = 0;
    int strikes = 0;
    for (const float variation : { 0.0f, 0.35f, 1.0f })
    {
        p.variation = variation;
        auto e = preparedEngine (48000.0, p);
        const int slot = slotOf (*e, 62);
        StringCourse& c = e->courses[static_cast<std::size_t> (slot)];
        for (int v = 0; v <= 127; v += 3)
        {
            // The glide is cleared before each strike so that accumulation and the 6-cent cap do
            // not hide the per-strike value.
            c.strikeGlideCents = 0.0f;
            e->strike (slot, static_cast<float> (v) / 127.0f);
            const double speed = c.hammer.velocity;
            const float s = static_cast<float> (speed) / 3.5f;
            EXPECT_EQ (c.strikeGlideCents, std::min (6.0f * s * s, 6.0f)) << "velocity " << v << ", variation " << variation;

            const float inDouble = static_cast<float> (speed / 3.5);
            differFromDouble += std::min (6.0f * inDouble * inDouble, 6.0f) != c.strikeGlideCents ? 1 : 0;
            ++strikes;
        }
    }
    EXPECT_GT (differFromDouble, 0) << "of " << strikes << " strikes, none tells the two roundings apart";
}

TEST (HammerStrike, CapturesThePitchBendForTheBendTime)
{
    struct Case { float bendSmoothed; float range; float time; float cents; float timeLeft; };
    // Cents are bend × range × 100: 0.5 × 2 × 100 = 100. A range of 20 is held to 12 semitones,
    // giving -1200, and a time of 9 s is held to 4 s; a negative range or time gives 0.
    const Case cases[] = {
        { 0.5f, 2.0f, 0.8f, 100.0f, 0.8f },
        { -1.0f, 12.0f, 4.0f, -1200.0f, 4.0f },
        { -1.0f, 20.0f, 9.0f, -1200.0f, 4.0f }, // limited to 12 semitones and 4 s
        { 1.0f, -3.0f, -1.0f, 0.0f, 0.0f },
    };
    for (const Case& k : cases)
    {
        EngineParams p;
        p.bend_range = k.range;
        p.bend_time = k.time;
        auto e = preparedEngine (48000.0, p);
        e->bendSmoothed = k.bendSmoothed;
        const int slot = slotOf (*e, 60);
        e->strike (slot, 0.5f);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (slot)].bendCents, k.cents);
        EXPECT_EQ (e->courses[static_cast<std::size_t> (slot)].bendTimeLeft, k.timeLeft);
    }
}

namespace
{
// Centre frequency of a voice's resonator, from its pole angle.
double resonatorCentre (const StrokeNoise& v, double rate)
{
    // A two-pole resonator has a2 = r² and a1 = -2 r cos θ, so the pole angle θ, scaled by rate /
    // 2π, gives the centre frequency.
    const double radius = std::sqrt (static_cast<double> (v.a2));
    return std::acos (-static_cast<double> (v.a1) / (2.0 * radius)) * rate / (2.0 * std::numbers::pi);
}
} // namespace

TEST (StrokeNoise, FilterAndEnvelopeAt48kHz)
{
    StrokeNoise v;
    // Nonzero filter history checks that start clears it.
    v.y1 = v.y2 = 0.3f;
    v.start (0.5f, 0.25f, 0.4f, 48000.0); // a centred draw: 900 Hz

    EXPECT_FLOAT_EQ (v.a1, -1.825842819909388f);
    EXPECT_FLOAT_EQ (v.a2, 0.8451005991671461f);
    EXPECT_FLOAT_EQ (v.gain, 0.06479906848058181f);
    EXPECT_FLOAT_EQ (v.decay, 0.9979455656260957f);
    EXPECT_FLOAT_EQ (v.attack, 0.99584200184511f);
    EXPECT_EQ (v.samplesLeft, 3360);
    EXPECT_EQ (v.envelope, 1.0f);
    EXPECT_EQ (v.amplitude, 0.25f);
    EXPECT_EQ (v.pan, 0.4f);
    EXPECT_EQ (v.y1, 0.0f);
    EXPECT_EQ (v.y2, 0.0f);

    // The resonance moves within 20 % of 900 Hz with the draw: its pole angle gives the centre.
    struct Case { float draw; double centre; };
    // The centre is 720 + 360 × draw Hz: draw 0 gives 720, draw 0.5 gives 900 and draw 0.75 gives
    // 990.
    for (const Case c : { Case { 0.0f, 720.0 }, Case { 0.75f, 990.0 } })
    {
        StrokeNoise w;
        w.start (c.draw, 1.0f, 0.5f, 48000.0);
        EXPECT_NEAR (resonatorCentre (w, 48000.0), c.centre, 0.05) << c.draw;
    }
}

TEST (StrokeNoise, CentreStaysBelowNyquistAtLowRates)
{
    StrokeNoise v;
    // Draw 0.99 would ask for about 1076 Hz, above the 500 Hz Nyquist frequency; the centre is
    // held at 0.45 of the rate instead, and 70 ms is 70 samples.
    v.start (0.99f, 1.0f, 0.5f, 1000.0);
    EXPECT_NEAR (resonatorCentre (v, 1000.0), 450.0, 0.01);
    EXPECT_EQ (v.samplesLeft, 70);
}

TEST (StrokeNoise, VoiceRunsSeventyMillisecondsWithASilentFirstSample)
{
    StrokeNoise v;
    v.start (0.3f, 1.0f, 0.75f, 44100.0);
    // 0.07 s × 44100 = 3087 samples.
    EXPECT_EQ (v.samplesLeft, 3087);

    std::uint32_t rng = 31249;
    float left = 0.0f, right = 0.0f;
    v.process (left, right, rng);
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);

    velmora::StrokeNoiseVoices voices {};
    voices[3] = v;
    float energy = 0.0f;
    int samples = 0;
    for (; samples < 5000; ++samples)
    {
        float l = 0.0f, r = 0.0f;
        velmora::addStrokeNoise (voices, rng, l, r);
        // Pan 0.75 puts three times as much signal on the left as on the right.
        EXPECT_NEAR (l * 0.25f, r * 0.75f, 1e-9f); // panned 3:1 to the left
        energy += l * l;
    }
    EXPECT_GT (energy, 0.0f);
    EXPECT_EQ (voices[3].samplesLeft, 0);
    // The generator advanced 3087 times in all, one draw per sample of the voice counting the
    // first call above, so the ended voice and the idle ones draw nothing.
    EXPECT_EQ (rng, [] { std::uint32_t x = 31249; for (int i = 0; i < 3087; ++i) velmora::nextRandom (x); return x; }());
}

// The knock has the same energy (the integral of its power over time) at every host rate: white
// noise at a higher rate spreads its power thinner over more hertz, which the resonator's gain makes
// up for. Averaged over many noise sequences.
TEST (StrokeNoise, KnockHasTheSameEnergyAtEveryRate)
{
    auto energyAt = [] (double rate)
    {
        double energy = 0.0;
        for (std::uint32_t seed = 1; seed <= 60; ++seed)
        {
            StrokeNoise v;
            v.start (0.5f, 1.0f, 1.0f, rate);
            // Multiplying by 2654435761 spreads the consecutive seeds over the 32-bit range.
            std::uint32_t rng = seed * 2654435761u;
            while (v.samplesLeft > 0)
            {
                float l = 0.0f, r = 0.0f;
                v.process (l, r, rng);
                // Dividing power by the rate sums energy over time, not per sample, so rates are
                // comparable.
                energy += static_cast<double> (l) * l / rate;
            }
        }
        return energy;
    };
    const double at48k = energyAt (48000.0);
    for (const double rate : { 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        EXPECT_NEAR (10.0 * std::log10 (energyAt (rate) / at48k), 0.0, 0.5) << rate;
}

TEST (StrokeNoise, StrokeTakesAnIdleOrTheQuietestVoice)
{
    velmora::StrokeNoiseVoices voices {};
    for (auto& v : voices)
    {
        v.samplesLeft = 100;
        v.amplitude = 1.0f;
    }
    // With ties the earliest voice stays chosen, and among equal running voices the lower
    // amplitude wins: 7 before 12. An idle voice beats any running one.
    EXPECT_EQ (velmora::chooseStrokeVoice (voices), 0); // all equal: the earliest stays chosen

    voices[7].amplitude = 0.5f;
    voices[12].amplitude = 0.5f;
    EXPECT_EQ (velmora::chooseStrokeVoice (voices), 7);

    voices[20].samplesLeft = 0;
    EXPECT_EQ (velmora::chooseStrokeVoice (voices), 20);
}

TEST (StrokeNoise, StrikeStartsAVoiceScaledByStrokeAndSpeed)
{
    EngineParams p = withoutVariation();
    p.stroke = 0.6f;
    auto e = preparedEngine (48000.0, p);
    const int slot = slotOf (*e, 60);
    e->strike (slot, 0.0f);
    // With every voice idle the scan ends on the last of them, index 23.
    const auto& first = e->strokeNoise[23]; // every voice idle: the scan ends on the last one
    // The amplitude is the hammer speed squared × stroke × 0.7: velocity 0 gives 0.25² = 0.0625
    // and velocity 1 gives 3.5² = 12.25.
    EXPECT_FLOAT_EQ (first.amplitude, 0.0625f * 0.6f * 0.7f);
    EXPECT_EQ (first.pan, e->courses[static_cast<std::size_t> (slot)].pan);
    EXPECT_EQ (first.samplesLeft, 3360);

    e->strike (slot, 1.0f);
    // Voice 23 is still running, so the second strike takes voice 22.
    EXPECT_EQ (first.samplesLeft, 3360); // still running: the next idle voice is taken
    EXPECT_FLOAT_EQ (e->strokeNoise[22].amplitude, 12.25f * 0.6f * 0.7f);
}

TEST (HammerContact, SolvesTheFeltLaw)
{
    // Each case must satisfy f = stiffness × (delta − compliance × f)^1.5 with f between 0 and
    // delta / compliance, where the felt compression reaches zero; the guesses 0, 1 and 3 only
    // seed the solve.
    struct Case { double delta; double compliance; double stiffness; double guess; };
    const Case cases[] = {
        { 1e-6, 1e-7, 2.3e6, 0.0 },
        { 1e-5, 5e-8, 2.3e6, 1.0 },
        { 4e-5, 2e-8, 9.2e6, 3.0 },
        { 1e-7, 1e-6, 5e5, 0.0 },
    };
    for (const Case& c : cases)
    {
        const double f = velmora::solveContactForce (c.delta, c.compliance, c.stiffness, 1.5, c.guess);
        ASSERT_TRUE (std::isfinite (f));
        EXPECT_GE (f, 0.0);
        EXPECT_LE (f, c.delta / c.compliance);
        const double p = c.stiffness * std::pow (c.delta - c.compliance * f, 1.5);
        EXPECT_NEAR (f, p, (p + 1.0) * 1e-6) << c.delta;
    }
}

TEST (HammerContact, AStepThatIsNotANumberTakesTheMidpoint)
{
    // A guess at the upper bracket leaves no compression: the Newton step divides 0 by 0.
    const double delta = 2e-5, compliance = 1e-7;
    // With delta 2e-5 and compliance 1e-7, hi is 200 N. Guesses at and beyond it, infinity and NaN
    // must all still converge to a finite root.
    const double hi = delta / compliance;
    for (const double guess : { hi, 2.0 * hi, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        const double f = velmora::solveContactForce (delta, compliance, 2.3e6, 1.5, guess);
        ASSERT_TRUE (std::isfinite (f)) << guess;
        const double p = 2.3e6 * std::pow (delta - compliance * f, 1.5);
        EXPECT_NEAR (f, p, (p + 1.0) * 1e-6) << guess;
    }
}
