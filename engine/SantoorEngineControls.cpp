// What reaches the engine between render calls: the parameter snapshot, the keys, the pedal, the
// wheels, and the mod-wheel roll of the held keys.
#include "SantoorEngine.h"
#include "Xorshift.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{
namespace
{
    constexpr float kRollThreshold = 0.02f;

    // Longest wait between two roll strokes: far beyond any real rate, and safely inside int32.
    constexpr double kMaxRollInterval = 1 << 30;

    bool sameTuning (const EngineParams& a, const EngineParams& b) noexcept
    {
        return a.a4 == b.a4 && a.sa == b.sa && a.thaat == b.thaat && a.intonation == b.intonation
            && a.off_notes == b.off_notes && a.spread == b.spread && a.decay == b.decay && a.strike == b.strike;
    }
} // namespace

void SantoorEngine::applyParams (const EngineParams& params) noexcept
{
    // Most blocks bring the snapshot in force again, bit for bit: applying it once more would change
    // nothing. (A tuning field that is not a number never equals itself and rebuilds the set again;
    // a scale out of range is in force clamped and so never equal.)
    if (paramsApplied && std::memcmp (&params, &currentParams, sizeof params) == 0 && sameTuning (params, currentParams))
        return;
    paramsApplied = true;
    // Width, gain, room and reverb amount decide the stages' rest and the reverb's part in it.
    wakeStages();

    const bool retune = ! sameTuning (params, currentParams);
    currentParams = params;
    currentParams.thaat = std::clamp (params.thaat, 0, kThaatCount - 1);
    output.update (params.eq_low, params.eq_high, params.room);
    if (retune)
        buildStringSet (currentParams);
    outputGain = std::pow (10.0f, params.volume * 0.05f) * 0.53f;
}

void SantoorEngine::noteOn (int note, float velocity) noexcept
{
    holdKey (note, true);
    NoteState& state = noteStates[static_cast<std::size_t> (note)];
    state.velocity = velocity;
    state.rollCountdown = rollInterval (nextSignedRandom (strikeRng));
    const int c = stringSet.noteToCourse[static_cast<std::size_t> (note)];
    if (c >= 0)
        strike (c, velocity);
}

void SantoorEngine::noteOff (int note) noexcept
{
    holdKey (note, false);
}

void SantoorEngine::releaseAllKeys() noexcept
{
    for (NoteState& state : noteStates)
        state.held = false;
    countHeldNotes();
    sustain = 0.0f;
}

void SantoorEngine::setModWheel (float position) noexcept
{
    modWheel = std::min (position, 1.0f);
}

void SantoorEngine::setSustainPedal (float position) noexcept
{
    sustain = std::min (position, 1.0f);
}

void SantoorEngine::setPitchBend (float position) noexcept
{
    bendTarget = std::clamp (position, -1.0f, 1.0f);
}

void SantoorEngine::rollHeldNotes (int numSamples) noexcept
{
    if (modWheel < kRollThreshold)
        return;

    const EngineParams& p = currentParams;
    for (int note = 0; note < kMidiNoteCount; ++note)
    {
        NoteState& state = noteStates[static_cast<std::size_t> (note)];
        if (! state.held)
            continue;
        state.rollCountdown -= numSamples;
        if (state.rollCountdown > 0)
            continue;

        state.rollCountdown += rollInterval (nextSignedRandom (strikeRng));
        const int c = stringSet.noteToCourse[static_cast<std::size_t> (note)];
        if (c >= 0)
        {
            const float u = nextSignedRandom (strikeRng);
            strike (c, (1.0f + p.variation * 0.1f * u) * (state.velocity * 0.85f));
        }
    }
}

// Host samples until a held key's next roll stroke: 6 + 10 x mod wheel strokes a second at roll
// speed 1, each interval varied by up to 12 % of the variation.
std::int32_t SantoorEngine::rollInterval (float u) const noexcept
{
    const EngineParams& p = currentParams;
    const double interval = std::trunc ((1.0 + 0.12 * static_cast<double> (p.variation) * static_cast<double> (u)) * sampleRate
                                        / (static_cast<double> (p.roll_speed) * (6.0 + 10.0 * static_cast<double> (modWheel))));
    if (! (interval >= 2.0))
        return 1;
    return static_cast<std::int32_t> (std::min (interval, kMaxRollInterval));
}

void SantoorEngine::holdKey (int note, bool held) noexcept
{
    NoteState& state = noteStates[static_cast<std::size_t> (note)];
    if (state.held == held)
        return;
    state.held = held;
    coursesResting = false;
    const int c = stringSet.noteToCourse[static_cast<std::size_t> (note)];
    if (c < 0)
        return;
    std::int32_t& count = courses[static_cast<std::size_t> (c)].heldNotes;
    count = held ? count + 1 : std::max (count - 1, 0);
}

void SantoorEngine::countHeldNotes() noexcept
{
    coursesResting = false;
    for (StringCourse& course : courses)
        course.heldNotes = 0;
    for (int m = 0; m < kMidiNoteCount; ++m)
    {
        const int c = stringSet.noteToCourse[static_cast<std::size_t> (m)];
        if (noteStates[static_cast<std::size_t> (m)].held && c != -1)
            ++courses[static_cast<std::size_t> (c)].heldNotes;
    }
}
} // namespace velmora
