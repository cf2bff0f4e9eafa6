/*
 * Builds one fixed MIDI phrase on first use and serves its time-sorted events, its single strikes
 * and its length to every caller. renderPhrase prepares an engine, fills a zeroed stereo buffer as
 * long as the phrase, and drives playEvents. playEvents cuts that buffer into host blocks,
 * reapplies the parameters at the start of each block, and hands each event to a BlockRenderer at
 * its sample offset inside the block.
 */
#include "EnginePhrase.h"

#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "MidiBytes.h"

#include <algorithm>
#include <cmath>

namespace velmora::phrase
{
namespace
{
    // Seconds from one single stroke to the next; each stroke is held 0.05 s less, so it is
    // released before the next begins.
    constexpr double kStrikeSpacing = 0.9;
    // Seconds added after the final all-notes-off, so decaying sound and reverb are not cut off.
    constexpr double kTail = 3.0;

    struct Builder
    {
        std::vector<PhraseEvent> events;

        // Events are appended in build order, not time order; buildPhrase sorts them once at the
        // end.
        void add (double t, std::uint8_t a, std::uint8_t b, std::uint8_t c) { events.push_back ({ t, { a, b, c } }); }
        // The note-off goes at t + length. Key and velocity are narrowed to bytes, so callers keep
        // them within 0..127.
        void note (double t, int key, int velocity, double length)
        {
            add (t, midi::noteOn, static_cast<std::uint8_t> (key), static_cast<std::uint8_t> (velocity));
            add (t + length, midi::noteOff, static_cast<std::uint8_t> (key), 0);
        }
        void wheel (double t, int value) { add (t, midi::controller, midi::modWheel, static_cast<std::uint8_t> (value)); }
        void pedal (double t, bool down) { add (t, midi::controller, midi::sustainPedal, down ? 127 : 0); }
        void bend (double t, double position) // -1 .. 1
        {
            // Maps -1..1 onto the 14-bit range centred on 8192. For example, 0.5 gives 12288 and
            // -0.5 gives 4096, while 1.0 gives 16384, which is clamped to 16383.
            const int value = std::clamp (static_cast<int> (std::lround (8192.0 + position * 8192.0)), 0, 16383);
            // The data bytes go low 7 bits first, then high 7 bits. For example, 12288 is sent as
            // 0x00 then 0x60.
            add (t, midi::pitchBend, static_cast<std::uint8_t> (value & 0x7F), static_cast<std::uint8_t> (value >> 7));
        }
    };

    struct Phrase
    {
        std::vector<PhraseEvent> events;
        std::vector<SingleStrike> strikes;
        double seconds = 0.0;
    };

    Phrase buildPhrase()
    {
        Phrase phrase;
        Builder b;
        // A cursor in seconds; each section starts at t and then advances it past its own notes.
        double t = 0.1;

        // Single strokes across the compass, each held until just before the next.
        for (const int key : { 43, 48, 55, 60, 64, 67, 72, 79, 84 })
        {
            const double held = kStrikeSpacing - 0.05;
            b.note (t, key, 100, held);
            phrase.strikes.push_back ({ t, key, held });
            // Nine strokes start at 0.1, 1.0, …, 7.3 s, which leaves t at 8.2.
            t += kStrikeSpacing;
        }

        // A fast passage up and down the scale from Sa to Sa, ten strokes a second.
        const int run[] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 72, 71, 69, 67, 65, 64, 62, 60 };
        for (std::size_t i = 0; i < std::size (run); ++i)
            b.note (t + 0.1 * static_cast<double> (i), run[i], i % 4 == 0 ? 112 : 84, 0.09);
        // Advances past the 1.7 s run plus a 0.8 s gap: 2.5 s.
        t += 0.1 * static_cast<double> (std::size (run)) + 0.8;

        // A roll: Sa and Pa held while the wheel rises, stays up and falls.
        b.note (t, 48, 72, 3.2);
        b.note (t, 55, 64, 3.2);
        for (int step = 0; step <= 20; ++step)
            b.wheel (t + 0.3 + 0.05 * step, step * 127 / 20);
        for (int step = 0; step <= 20; ++step)
            b.wheel (t + 2.2 + 0.04 * step, 127 - step * 127 / 20);
        t += 4.0;

        // A meend: Dha bent up a whole tone and back (bend range 2), then a stroke on the bent wheel.
        b.note (t, 69, 105, 1.6);
        for (int step = 0; step <= 16; ++step)
            b.bend (t + 0.15 + 0.025 * step, step / 16.0);
        for (int step = 0; step <= 16; ++step)
            b.bend (t + 0.9 + 0.03 * step, 1.0 - step / 16.0);
        // Set after Dha's release at t+1.6, so the stroke at t+1.9 starts already bent down. The
        // wheel is centred again at t+2.9, after that note ends at t+2.7.
        b.bend (t + 1.8, -0.5);
        b.note (t + 1.9, 72, 100, 0.8);
        b.bend (t + 2.9, 0.0);
        t += 3.4;

        // The sustain pedal: short strokes ring on while it is down and are damped when it lifts.
        b.pedal (t, true);
        const int arpeggio[] = { 60, 64, 67, 72, 76, 79 };
        for (std::size_t i = 0; i < std::size (arpeggio); ++i)
            b.note (t + 0.15 * static_cast<double> (i), arpeggio[i], 95, 0.1);
        // The pedal lifts after the last arpeggio note (started at t+0.75) has been released at
        // t+0.85.
        b.pedal (t + 2.0, false);
        t += 2.6;

        b.add (t, midi::controller, midi::allNotesOff, 0);
        // At 48000 Hz the cursor ends near 20.7 s, so the phrase lasts about 23.7 s, or about
        // 1,137,600 frames.
        phrase.seconds = t + kTail;

        // A stable sort keeps build order for equal times. The pedal-down at t is added before the
        // arpeggio's first note at the same time, so it stays first and that note rings on.
        std::stable_sort (b.events.begin(), b.events.end(),
                          [] (const PhraseEvent& x, const PhraseEvent& y) { return x.seconds < y.seconds; });
        phrase.events = std::move (b.events);
        return phrase;
    }

    const Phrase& thePhrase()
    {
        // Built once, on the first call of any accessor; later calls share the same object, and
        // the references returned stay valid.
        static const Phrase phrase = buildPhrase();
        return phrase;
    }
} // namespace

const std::vector<PhraseEvent>& phraseEvents() { return thePhrase().events; }
const std::vector<SingleStrike>& singleStrikes() { return thePhrase().strikes; }
double phraseSeconds() { return thePhrase().seconds; }

EngineParams phraseParams()
{
    EngineParams p;
    // Only damping differs from the EngineParams defaults.
    p.damping = 0.35f;
    return p;
}

void playEvents (SantoorEngine& engine, const EngineParams& params, const std::vector<PhraseEvent>& events,
                 float* left, float* right, std::size_t frames, int blockSize)
{
    const ScopedFlushDenormals noDenormals;
    const double rate = engine.sampleRate;
    const auto block = static_cast<std::size_t> (blockSize);
    std::size_t next = 0;
    // The last block is shorter when frames is not a multiple of blockSize.
    for (std::size_t start = 0; start < frames; start += block)
    {
        const std::size_t length = std::min (block, frames - start);
        engine.applyParams (params);
        BlockRenderer renderer (engine, left + start, right + start, static_cast<int> (length));
        while (next < events.size())
        {
            // Times round to the nearest sample, and negative times count as sample 0. `next`
            // carries over between blocks, so the events must be in time order and each is sent
            // once. Events at or beyond `frames` are never sent. Example: 0.1 s at 48000 Hz is
            // sample 4800, which falls in the block starting at 4608 (size 256) at offset 192.
            const auto at = static_cast<std::size_t> (std::llround (std::max (events[next].seconds, 0.0) * rate));
            if (at >= start + length)
                break;
            renderer.handleEvent (static_cast<int> (at - start), events[next].bytes.data(), 3);
            ++next;
        }
        renderer.finish();
    }
}

StereoAudio renderPhrase (double sampleRate, int blockSize)
{
    StereoAudio audio;
    audio.sampleRate = sampleRate;
    auto engine = prepareEngine (sampleRate, phraseParams());
    // Returns an empty audio object that still carries the rate.
    if (engine == nullptr || blockSize < 1)
        return audio;

    const auto frames = static_cast<std::size_t> (std::llround (phraseSeconds() * sampleRate));
    audio.left.assign (frames, 0.0f);
    audio.right.assign (frames, 0.0f);
    playEvents (*engine, phraseParams(), phraseEvents(), audio.left.data(), audio.right.data(), frames, blockSize);
    return audio;
}
} // namespace velmora::phrase
