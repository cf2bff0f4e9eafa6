/*
 * Checks properties of the whole engine that no single stage proves on its own. These are
 * bit-identical output from engines prepared the same way, finite and bounded output at many host
 * rates with extreme settings, no heap allocation while rendering, no NaN, infinity or subnormal
 * left in the stored signal state, exact silence after reset, and pitch bend heard at the right
 * frequency. A seeded generator builds a reproducible performance, and play drives it block by
 * block through BlockRenderer, applying the parameters before every block. unusableStateValues
 * walks the filter and delay memories to catch bad values that the output alone could hide.
 */
#include "AllocationCounter.h"
#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineFixture.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::test::preparedEngine;

namespace
{
// One three-byte MIDI message, placed at a sample position inside the block whose index is block.
struct Event
{
    int block;
    // Ranges from 0 up to and including the block's size, as busyPerformance generates it.
    int position;
    std::array<std::uint8_t, 3> bytes;
};

// A busy, reproducible performance: notes across the whole MIDI range, wheel, pedal, bends and
// all-notes-off, spread over `blocks` blocks of varying size.
struct Performance
{
    std::vector<int> blockSizes;
    // Ordered by block, then by position inside a block, because play walks them with a single
    // cursor that never goes back.
    std::vector<Event> events;
};

Performance busyPerformance (int blocks, std::uint32_t seed)
{
    // std::mt19937 is fully specified by the standard, so the same seed gives the same performance
    // on every platform.
    std::mt19937 random (seed);
    Performance p;
    // The sizes include 1 and sizes on either side of 32 and 64, so blocks meet any internal
    // chunking at odd lengths.
    const int sizes[] = { 1, 7, 32, 33, 64, 100, 128, 256, 512, 1024 };
    for (int b = 0; b < blocks; ++b)
    {
        const int size = sizes[random() % std::size (sizes)];
        p.blockSizes.push_back (size);
        // Each block gets zero to three events.
        const int count = static_cast<int> (random() % 4);
        std::vector<int> positions;
        for (int i = 0; i < count; ++i)
            positions.push_back (static_cast<int> (random() % static_cast<unsigned> (size + 1)));
        // Sorting hands each block's events to the renderer in time order.
        std::sort (positions.begin(), positions.end());
        for (const int position : positions)
        {
            // Out of 16 draws, 8 give a note-on, 3 a note-off, 1 the mod wheel (controller 1), 1
            // the sustain pedal (controller 64), 2 a pitch bend and 1 all-notes-off (controller
            // 123). All of them are on channel 1. A note-on can carry velocity 0, which MIDI
            // treats as a note-off.
            const auto r = random() % 16;
            std::array<std::uint8_t, 3> bytes {};
            if (r < 8)
                bytes = { 0x90, static_cast<std::uint8_t> (random() % 128), static_cast<std::uint8_t> (random() % 128) };
            else if (r < 11)
                bytes = { 0x80, static_cast<std::uint8_t> (random() % 128), 0 };
            else if (r < 12)
                bytes = { 0xB0, 1, static_cast<std::uint8_t> (random() % 128) };
            else if (r < 13)
                bytes = { 0xB0, 64, static_cast<std::uint8_t> (random() % 128) };
            else if (r < 15)
                bytes = { 0xE0, static_cast<std::uint8_t> (random() % 128), static_cast<std::uint8_t> (random() % 128) };
            else
                bytes = { 0xB0, 123, 0 };
            p.events.push_back ({ b, position, bytes });
        }
    }
    return p;
}

// Plays a performance block by block into one long stereo buffer, as the processor would.
void play (SantoorEngine& e, const EngineParams& params, const Performance& p, std::vector<float>& left, std::vector<float>& right)
{
    // The long buffers hold the sum of all block sizes, so every block writes into its own slice
    // of them.
    std::size_t total = 0;
    for (const int size : p.blockSizes)
        total += static_cast<std::size_t> (size);
    left.assign (total, 0.0f);
    right.assign (total, 0.0f);

    // Denormals are flushed to zero for the whole run, for as long as this guard is in scope.
    const velmora::ScopedFlushDenormals noDenormals;
    std::size_t start = 0;
    std::size_t next = 0;
    for (int b = 0; b < static_cast<int> (p.blockSizes.size()); ++b)
    {
        const int size = p.blockSizes[static_cast<std::size_t> (b)];
        // The parameters are applied before every block, so the per-block update path is part of
        // every performance.
        e.applyParams (params);
        // The renderer writes into the buffers starting at the offset start, which has already
        // moved past all earlier blocks.
        velmora::BlockRenderer renderer (e, left.data() + start, right.data() + start, size);
        // next carries over from one block to the next. It takes this block's events in order and
        // stops at the first event of a later block.
        for (; next < p.events.size() && p.events[next].block == b; ++next)
            renderer.handleEvent (p.events[next].position, p.events[next].bytes.data(), 3);
        renderer.finish();
        start += static_cast<std::size_t> (size);
    }
}

// Pushes many settings high at once, with every course in use, so that gain and feedback are
// stressed together.
EngineParams extremeParams()
{
    EngineParams p;
    p.thaat = 10;     // all 44 courses
    p.resonance = 1.0f;
    p.decay = 2.0f;
    p.spread = 2.0f;
    p.reverb = 1.0f;
    p.room = 1.0f;
    p.variation = 1.0f;
    p.tone = 1.0f;
    p.stroke = 1.0f;
    p.vel_curve = 1.0f;
    p.volume = 12.0f;
    p.eq_low = 12.0f;
    p.eq_high = 12.0f;
    p.bend_range = 12.0f;
    p.bend_time = 4.0f;
    p.roll_speed = 1.5f;
    return p;
}

bool usable (float x)
{
    // Finite is not enough: a subnormal value counts as unusable, and only zero or a normal number
    // passes.
    return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL);
}

// Counts stored values of the engine's signal state that are not finite or are subnormal.
int unusableStateValues (const SantoorEngine& e)
{
    int bad = 0;
    // Each value that fails usable adds one to the count, so the result is the number of bad
    // values, not just a flag.
    auto check = [&bad] (float x) { bad += usable (x) ? 0 : 1; };
    // Each course holds five waveguides: its three strings, the resonance line and the
    // polarisation line. Every delay buffer, tuning filter memory, loss memory and dispersion
    // section of each one is checked.
    for (const auto& c : e.courses)
        for (const velmora::StringWaveguide* s : { &c.strings[0], &c.strings[1], &c.strings[2], &c.resonanceLine, &c.polarisationLine })
        {
            for (const auto& line : s->lines)
                for (const float x : line.buffer)
                    check (x);
            for (const float x : { s->tuning.x1, s->tuning.x2, s->tuning.y1, s->tuning.y2 })
                check (x);
            check (s->lossY1);
            for (const auto& section : s->sections)
                for (const float x : { section.x1, section.x2, section.y1, section.y2 })
                    check (x);
        }
    // The reverb's delay lines are reached through the output stage's reverbUnit.
    for (const auto& line : e.output.reverbUnit->lines)
        for (const float x : line.buffer)
            check (x);
    for (const float x : e.dcState)
        check (x);
    // Both shelving filters are checked, and within each one the biquad memories of both channels.
    for (const auto* b : { &e.output.lowShelf, &e.output.highShelf })
        for (const auto* s : { &b->left, &b->right })
            for (const float x : { s->x1, s->x2, s->y1, s->y2 })
                check (x);
    // The stroke noise state is checked, including its amplitude.
    for (const auto& v : e.strokeNoise)
        for (const float x : { v.y1, v.y2, v.amplitude })
            check (x);
    // The left and right body histories are checked.
    for (const auto* body : { &e.bodyLeft, &e.bodyRight })
        for (const float x : body->history)
            check (x);
    return bad;
}
} // namespace

// Two engines prepared the same way and fed the same 300-block performance must match byte for
// byte. memcmp compares bit patterns, so even a different signed zero fails. The last check rules
// out a performance that happened to be silent.
TEST (EngineProperties, FreshEnginesGiveBitIdenticalOutput)
{
    const Performance p = busyPerformance (300, 17);
    std::vector<float> l1, r1, l2, r2;
    auto a = preparedEngine (44100.0);
    auto b = preparedEngine (44100.0);
    play (*a, EngineParams {}, p, l1, r1);
    play (*b, EngineParams {}, p, l2, r2);
    ASSERT_EQ (l1.size(), l2.size());
    EXPECT_EQ (std::memcmp (l1.data(), l2.data(), l1.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (r1.data(), r2.data(), r1.size() * sizeof (float)), 0);
    EXPECT_GT (*std::max_element (l1.begin(), l1.end()), 0.01f);
}

// At every rate from 8 kHz to 192 kHz with extremeParams, every sample must be finite and below 1
// in magnitude, there must be some sound, and no unusable value may be left in the state at the
// end.
TEST (EngineProperties, FiniteAndBoundedAtEveryRate)
{
    const Performance p = busyPerformance (120, 5);
    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // extremeParams is applied once at prepare time and again before every block.
        auto e = preparedEngine (rate, extremeParams());
        std::vector<float> l, r;
        play (*e, extremeParams(), p, l, r);
        float peak = 0.0f;
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << rate << " sample " << i;
            // The bound is strict, so a sample at full scale, 1.0, fails.
            ASSERT_LT (std::max (std::abs (l[i]), std::abs (r[i])), 1.0f) << rate;
            peak = std::max (peak, std::abs (l[i]));
        }
        EXPECT_GT (peak, 0.01f) << rate;
        EXPECT_EQ (unusableStateValues (*e), 0) << rate;
    }
}

// The engine, the buffers and the performance are all built before the AllocationCounter exists,
// so only allocations made inside the loop are counted. The loop covers parameter changes, direct
// note calls, event handling and a reset.
TEST (EngineProperties, RenderingAllocatesNothing)
{
    auto e = preparedEngine (48000.0);
    const Performance p = busyPerformance (200, 99);
    std::vector<float> left (1024), right (1024);
    EngineParams changing;

    const velmora::ScopedFlushDenormals noDenormals;
    velmora::test::AllocationCounter allocations;
    std::size_t next = 0;
    for (int b = 0; b < 200; ++b)
    {
        // Starting from the default of 1.0, the expression gives 1.5 - 1.0 + 1.0 = 1.5, and next
        // time 1.5 - 1.5 + 1.0 = 1.0. Decay therefore flips between 1.0 and 1.5 at blocks 0, 50,
        // 100 and 150.
        changing.decay = (b % 50 == 0) ? 1.5f - changing.decay + 1.0f : changing.decay; // rebuilds now and then
        // room steps through 0, 1/7, …, 6/7 and back to 0, so it changes on every block.
        changing.room = static_cast<float> (b % 7) / 7.0f;
        e->applyParams (changing);
        // A note is played directly, outside the renderer, on every block: the note runs from 50
        // to 79 and the second value cycles through 0, 0.4 and 0.8.
        velmora::playKeyboardNote (*e, { 50 + b % 30, (b % 3) * 0.4f });
        // The 1024-sample buffers fit the largest block size, so every block reuses them from the
        // start.
        velmora::BlockRenderer renderer (*e, left.data(), right.data(), p.blockSizes[static_cast<std::size_t> (b)]);
        for (; next < p.events.size() && p.events[next].block == b; ++next)
            renderer.handleEvent (p.events[next].position, p.events[next].bytes.data(), 3);
        renderer.finish();
        // The reset at block 150 falls inside the counted region too, so it must not allocate
        // either.
        if (b == 150)
            e->reset();
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (EngineProperties, LongSoakWithExtremeParametersStaysFiniteAndNormal)
{
    // Every course struck and rolled with the wheel full, bends sweeping, the pedal down, then a
    // long silence: no value may turn into a NaN, an infinity or a subnormal number.
    const double rate = 44100.0;
    const EngineParams params = extremeParams();
    auto e = preparedEngine (rate, params);
    const velmora::ScopedFlushDenormals noDenormals;
    std::vector<float> left (128), right (128);
    // Twelve seconds at 44.1 kHz in 128-sample blocks is 12 × 44100 / 128 = 4134.375, truncated to
    // 4134 blocks. Silence starts at 8 × 44100 / 128 = 2756.25, truncated to block 2756.
    const int blocks = static_cast<int> (12.0 * rate / 128.0);
    const int silentFrom = static_cast<int> (8.0 * rate / 128.0);
    float loudest = 0.0f;
    // The largest previousPeak over all courses, read between blocks.
    auto loudestCourse = [&e] {
        float peak = 0.0f;
        for (const auto& c : e->courses)
            peak = std::max (peak, c.previousPeak);
        return peak;
    };
    float ringingAtSilence = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        e->applyParams (params);
        velmora::BlockRenderer renderer (*e, left.data(), right.data(), 128);
        if (b == 0)
        {
            // The mod wheel is pushed full and the pedal pressed once, at block 0. Both stay that
            // way until block silentFrom.
            const std::uint8_t wheel[3] = { 0xB0, 1, 127 }, pedal[3] = { 0xB0, 64, 127 };
            renderer.handleEvent (0, wheel, 3);
            renderer.handleEvent (0, pedal, 3);
        }
        // Every eighth block until the silence, a note at velocity 127 is struck at position b %
        // 128, followed by a new bend at position 64.
        if (b < silentFrom && b % 8 == 0)
        {
            // (b / 8) % 44 walks notes 43 to 86 in turn, one for each of the 44 courses.
            const std::uint8_t note[3] = { 0x90, static_cast<std::uint8_t> (43 + (b / 8) % 44), 127 };
            renderer.handleEvent (b % 128, note, 3);
            // bend is a 14-bit value split into a 7-bit LSB and MSB. For example, b = 8 gives 776,
            // so the LSB is 776 & 127 = 8 and the MSB is 776 >> 7 = 6.
            const int bend = (b * 97) % 16384;
            const std::uint8_t wheelBend[3] = { 0xE0, static_cast<std::uint8_t> (bend & 0x7F), static_cast<std::uint8_t> (bend >> 7) };
            renderer.handleEvent (64, wheelBend, 3);
        }
        if (b == silentFrom)
        {
            // All notes off, the bend centred (LSB 0 with MSB 64 is 8192), and the wheel back to
            // 0. The pedal is left down.
            const std::uint8_t off[3] = { 0xB0, 123, 0 }, centre[3] = { 0xE0, 0, 64 }, wheel[3] = { 0xB0, 1, 0 };
            renderer.handleEvent (0, off, 3);
            renderer.handleEvent (0, centre, 3);
            renderer.handleEvent (0, wheel, 3);
        }
        renderer.finish();
        for (int i = 0; i < 128; ++i)
        {
            // Each output sample must also be zero or normal, not only finite.
            ASSERT_TRUE (usable (left[static_cast<std::size_t> (i)]) && usable (right[static_cast<std::size_t> (i)])) << "block " << b;
            ASSERT_LT (std::abs (left[static_cast<std::size_t> (i)]), 1.0f);
            loudest = std::max (loudest, std::abs (left[static_cast<std::size_t> (i)]));
        }
        // Records how loud the courses are in the first block of the silence, for the comparison
        // four seconds later.
        if (b == silentFrom)
            ringingAtSilence = loudestCourse();
        // Scanning the state every 1000 blocks narrows down where a bad value first appears,
        // without paying for a full scan on every block.
        if (b % 1000 == 999)
        {
            ASSERT_EQ (unusableStateValues (*e), 0) << "block " << b;
        }
    }
    EXPECT_GT (loudest, 0.5f);
    EXPECT_EQ (unusableStateValues (*e), 0);
    EXPECT_LT (loudestCourse(), ringingAtSilence * 0.5f); // four seconds on, the strings are dying away
}

// Two notes are struck, the engine is reset, and a block with no events must then be exactly zero
// in both channels. Exact zero leaves no room for a decaying tail in any line, the reverb or the
// filters.
TEST (EngineProperties, ResetSilencesEverySound)
{
    auto e = preparedEngine();
    std::vector<float> l (4800), r (4800);
    {
        velmora::BlockRenderer renderer (*e, l.data(), r.data(), 4800);
        const std::uint8_t a[3] = { 0x90, 60, 120 }, b[3] = { 0x90, 43, 120 };
        renderer.handleEvent (0, a, 3);
        renderer.handleEvent (10, b, 3);
        renderer.finish();
    }
    // Without this check, the second half could pass on an engine that never made a sound.
    ASSERT_GT (*std::max_element (l.begin(), l.end()), 0.01f);

    e->reset();
    velmora::BlockRenderer renderer (*e, l.data(), r.data(), 4800);
    renderer.finish();
    for (std::size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << i;
}

TEST (EngineProperties, PitchBendMovesTheFundamental)
{
    struct Case { std::uint8_t lsb; std::uint8_t msb; float range; double cents; };
    // The bend value is msb × 128 + lsb, measured from the centre of 8192. 0x7F 0x7F is 16383,
    // which is 8191 above centre, giving 200 × 8191 / 8192 cents at a range of 2. 0x00 0x00 is
    // 8192 below centre, giving -200 cents. MSB 0x60 is 12288, a quarter range (4096) above
    // centre, which at a range of 12 semitones is 600 cents.
    const Case cases[] = {
        { 0x7F, 0x7F, 2.0f, 200.0 * 8191.0 / 8192.0 },
        { 0x00, 0x00, 2.0f, -200.0 },
        { 0x00, 0x60, 12.0f, 600.0 },
    };
    for (const Case& c : cases)
    {
        EngineParams p;
        p.bend_range = c.range;
        p.resonance = 0.0f;
        auto e = preparedEngine (48000.0, p);
        const std::uint8_t bend[3] = { 0xE0, c.lsb, c.msb }, note[3] = { 0x90, 69, 100 };
        std::vector<float> l (48000), r (48000);
        velmora::BlockRenderer renderer (*e, l.data(), r.data(), 48000);
        renderer.handleEvent (0, bend, 3);
        renderer.handleEvent (4800, note, 3); // the wheel has settled
        renderer.finish();

        // The expected pitch starts from the course's own tuned frequency rather than a nominal
        // one, so the tuning system does not change the target.
        const int slot = velmora::test::slotOf (*e, 69);
        const double tuned = e->stringSet.tunings[static_cast<std::size_t> (slot)].frequency;
        const double expected = tuned * std::pow (2.0, c.cents / 1200.0);
        std::vector<float> window;
        // The window runs from sample 14400 (0.3 s) to the end, with the two channels summed.
        for (std::size_t i = 14400; i < 48000; ++i)
            window.push_back (l[i] + r[i]);
        // The peak is searched within ±3 % of the target, about ±51 cents, while the test itself
        // allows only 3 cents.
        const double heard = velmora::test::peakFrequency (window, 48000.0, expected * 0.97, expected * 1.03);
        EXPECT_NEAR (velmora::test::cents (heard, expected), 0.0, 3.0) << c.cents;
    }
}
