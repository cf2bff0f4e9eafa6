#include "EngineDriver.h"

#include "BodyResponse.h"
#include "MidiBytes.h"
#include "Xorshift.h"

#include <cmath>

namespace velmora
{
namespace
{
    // Below this host rate the string model runs at twice the rate.
    constexpr double kOversamplingLimit = 80000.0;

    constexpr float kRollThreshold = 0.02f;

    // Longest wait between two roll strokes: far beyond any real rate, and safely inside int32.
    constexpr double kMaxRollInterval = 1 << 30;

    bool sameTuning (const EngineParams& a, const EngineParams& b) noexcept
    {
        return a.a4 == b.a4 && a.sa == b.sa && a.thaat == b.thaat && a.intonation == b.intonation
            && a.off_notes == b.off_notes && a.spread == b.spread && a.decay == b.decay && a.strike == b.strike;
    }

    // Host samples until a held key's next roll stroke: 6 + 10 x mod wheel strokes a second at
    // roll speed 1, each interval varied by up to 12 % of the variation.
    std::int32_t rollInterval (const SantoorEngine& e, float u) noexcept
    {
        const EngineParams& p = e.currentParams;
        const double interval = std::trunc ((1.0 + 0.12 * static_cast<double> (p.variation) * static_cast<double> (u)) * e.sampleRate
                                            / (static_cast<double> (p.roll_speed) * (6.0 + 10.0 * static_cast<double> (e.modWheel))));
        if (! (interval >= 2.0))
            return 1;
        return static_cast<std::int32_t> (std::min (interval, kMaxRollInterval));
    }

    StringCourse* courseOf (SantoorEngine& e, int note) noexcept
    {
        const int c = e.stringSet.noteToCourse[static_cast<std::size_t> (note)];
        return c >= 0 ? &e.courses[static_cast<std::size_t> (c)] : nullptr;
    }

    void noteOn (SantoorEngine& e, int note, int velocity) noexcept
    {
        NoteState& state = e.noteStates[static_cast<std::size_t> (note)];
        const int c = e.stringSet.noteToCourse[static_cast<std::size_t> (note)];
        if (! state.held && c >= 0)
            ++e.courses[static_cast<std::size_t> (c)].heldNotes;

        const float v = static_cast<float> (velocity) * (1.0f / 127.0f);
        state.held = true;
        state.velocity = v;
        state.rollCountdown = rollInterval (e, nextSignedRandom (e.strikeRng));
        if (c >= 0)
            e.strike (c, v);
    }

    void noteOff (SantoorEngine& e, int note) noexcept
    {
        NoteState& state = e.noteStates[static_cast<std::size_t> (note)];
        if (! state.held)
            return;
        state.held = false;
        if (StringCourse* course = courseOf (e, note))
            course->heldNotes = std::max (course->heldNotes - 1, 0);
    }

    void controller (SantoorEngine& e, int number, int value) noexcept
    {
        const float x = static_cast<float> (value) / 127.0f;
        switch (number)
        {
            case midi::modWheel:
                e.modWheel = std::min (x, 1.0f);
                break;
            case midi::sustainPedal:
                e.sustain = std::min (x, 1.0f);
                break;
            case midi::allSoundOff:
            case midi::allNotesOff:
                // The keys are let go; the strings ring on into the hand damping.
                for (NoteState& state : e.noteStates)
                    state.held = false;
                for (StringCourse& course : e.courses)
                    course.heldNotes = 0;
                e.sustain = 0.0f;
                break;
            default:
                break;
        }
    }
} // namespace

bool isUsableSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 && rate <= kMaxSampleRate;
}

std::unique_ptr<SantoorEngine> prepareEngine (double rate, const EngineParams& params)
{
    if (! isUsableSampleRate (rate))
        return nullptr;

    auto engine = std::make_unique<SantoorEngine>();
    SantoorEngine& e = *engine;

    e.sampleRate = rate;
    e.oversample = rate < kOversamplingLimit ? 2 : 1;
    e.internalRate = e.oversample * rate;

    {
        const BodyResponses body = buildBodyResponses (rate);
        e.bodyLeft.prepare (body.LL, body.LR);
        e.bodyRight.prepare (body.RL, body.RR);
    }

    e.output.prepare (rate);

    e.noiseRate = rate;
    for (StrokeNoise& voice : e.strokeNoise)
        voice.samplesLeft = 0;

    e.allocateCourseLines (e.internalRate);
    e.buildStringSet (e.currentParams);
    e.reset();
    applyEngineParams (e, params);
    return engine;
}

void applyEngineParams (SantoorEngine& e, const EngineParams& params) noexcept
{
    const bool retune = ! sameTuning (params, e.currentParams);
    e.currentParams = params;
    e.currentParams.thaat = std::clamp (params.thaat, 0, kThaatCount - 1);
    e.output.update (params.eq_low, params.eq_high, params.room);
    if (retune)
        e.buildStringSet (e.currentParams);
    e.outputGain = std::pow (10.0f, params.volume * 0.05f) * 0.53f;
}

void playKeyboardNote (SantoorEngine& e, const KeyboardNote& note) noexcept
{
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
    const std::uint8_t type = data[0] & midi::statusMask;
    if (type != midi::noteOff && type != midi::noteOn && type != midi::controller && type != midi::pitchBend)
        return;
    if (size < 3)
        return;

    const int d1 = data[1];
    const int d2 = data[2];
    switch (type)
    {
        case midi::noteOn:
            if (d1 < 0x80)
            {
                if (d2 > 0)
                    noteOn (e, d1, d2);
                else
                    noteOff (e, d1);
            }
            break;
        case midi::noteOff:
            if (d1 < 0x80)
                noteOff (e, d1);
            break;
        case midi::controller:
            controller (e, d1, d2);
            break;
        case midi::pitchBend:
            e.bendTarget = std::clamp (static_cast<float> (((d2 << 7) | d1) - 8192) * (1.0f / 8192.0f), -1.0f, 1.0f);
            break;
        default:
            break;
    }
}

void rollHeldNotes (SantoorEngine& e, int numSamples) noexcept
{
    if (e.modWheel < kRollThreshold)
        return;

    const EngineParams& p = e.currentParams;
    for (int note = 0; note < kMidiNoteCount; ++note)
    {
        NoteState& state = e.noteStates[static_cast<std::size_t> (note)];
        if (! state.held)
            continue;
        state.rollCountdown -= numSamples;
        if (state.rollCountdown > 0)
            continue;

        state.rollCountdown += rollInterval (e, nextSignedRandom (e.strikeRng));
        const int c = e.stringSet.noteToCourse[static_cast<std::size_t> (note)];
        if (c >= 0)
        {
            const float u = nextSignedRandom (e.strikeRng);
            e.strike (c, (1.0f + p.variation * 0.1f * u) * (state.velocity * 0.85f));
        }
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
    rollHeldNotes (engine, length);
    engine.render (left + start, right + start, length);
}

void BlockRenderer::EngineTarget::handleEvent (const std::uint8_t* data, int size) noexcept
{
    handleMidiMessage (engine, data, size);
}
} // namespace velmora
