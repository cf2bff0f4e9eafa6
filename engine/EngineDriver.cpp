/*
 * Turns host input into engine calls. A rate is checked before an engine is built and prepared for
 * it. On-screen notes are rebuilt as MIDI bytes, so they take the same path as host MIDI. A host
 * block is cut by BlockWalk into runs that end at each event's sample position, so every event
 * acts at its own sample. BlockRenderer's EngineTarget advances held-note rolling and renders each
 * run.
 */
#include "EngineDriver.h"

#include "MidiBytes.h"

#include <cmath>

namespace velmora
{
bool isUsableSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 && rate <= kMaxSampleRate;
}

std::unique_ptr<SantoorEngine> prepareEngine (double rate, const EngineParams& params)
{
    if (! isUsableSampleRate (rate))
        return nullptr;

    auto engine = std::make_unique<SantoorEngine>();
    engine->prepare (rate);
    engine->applyParams (params);
    return engine;
}

void playKeyboardNote (SantoorEngine& e, const KeyboardNote& note) noexcept
{
    // The note is masked to a valid data byte (130 becomes 2), and the message starts as a
    // note-off with velocity 0.
    std::uint8_t message[3] { midi::noteOff, static_cast<std::uint8_t> (note.note & 0x7F), 0 };
    if (note.velocity > 0.0f)
    {
        message[0] = midi::noteOn;
        message[2] = midi::velocityByte (note.velocity);
    }
    handleMidiMessage (e, message, 3);
}

void handleMidiMessage (SantoorEngine& e, const std::uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;
    // The mask keeps only the message type, so the same case handles every channel.
    const std::uint8_t type = data[0] & midi::statusMask;
    if (type != midi::noteOff && type != midi::noteOn && type != midi::controller && type != midi::pitchBend)
        return;
    // The length is checked only for the four handled types, each of which needs two data bytes.
    if (size < 3)
        return;

    const int d1 = data[1];
    const int d2 = data[2];
    switch (type)
    {
        case midi::noteOn:
            if (d1 < 0x80)
            {
                // A note-on with velocity 0 counts as a note-off; velocity 127 gives 1.0, and 64
                // gives about 0.504.
                if (d2 > 0)
                    e.noteOn (d1, static_cast<float> (d2) * (1.0f / 127.0f));
                else
                    e.noteOff (d1);
            }
            break;
        case midi::noteOff:
            if (d1 < 0x80)
                e.noteOff (d1);
            break;
        case midi::controller:
        {
            const float x = static_cast<float> (d2) / 127.0f;
            switch (d1)
            {
                case midi::modWheel:
                    e.setModWheel (x);
                    break;
                case midi::sustainPedal:
                    e.setSustainPedal (x);
                    break;
                case midi::allSoundOff:
                case midi::allNotesOff:
                    // The keys are let go; the strings ring on into the hand damping.
                    e.releaseAllKeys();
                    break;
                default:
                    break;
            }
            break;
        }
        case midi::pitchBend:
            // The 14-bit bend is low byte first: 0x2000 (8192) gives 0, all zeros give -1, and
            // 16383 gives 8191/8192.
            e.setPitchBend (static_cast<float> (((d2 << 7) | d1) - 8192) * (1.0f / 8192.0f));
            break;
        default:
            break;
    }
}

BlockRenderer::BlockRenderer (SantoorEngine& engine, float* left, float* right, int numSamples) noexcept
    : target { engine, left, right }, walk (target, numSamples)
{
}

void BlockRenderer::handleEvent (int samplePosition, const std::uint8_t* data, int size) noexcept
{
    walk.handleEvent (samplePosition, data, size);
}

void BlockRenderer::finish() noexcept
{
    walk.finish();
}

void BlockRenderer::EngineTarget::renderRun (int start, int length) noexcept
{
    // Rolling advances by the run's length before those same samples render; BlockWalk keeps each
    // run at most kMaxRenderSamples long.
    engine.rollHeldNotes (length);
    engine.render (left + start, right + start, length);
}

void BlockRenderer::EngineTarget::handleEvent (const std::uint8_t* data, int size) noexcept
{
    handleMidiMessage (engine, data, size);
}
} // namespace velmora
