#pragma once

#include "EngineParams.h"
#include "KeyboardNote.h"
#include "SantoorEngine.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace velmora
{
// Highest host rate an engine is prepared for.
inline constexpr double kMaxSampleRate = 768000.0;

// A rate an engine can be prepared for: finite, above 0 and at most 768 kHz.
bool isUsableSampleRate (double rate) noexcept;

// A new engine, fully prepared for the host rate (SantoorEngine::prepare) with `params` applied;
// null when the rate is not usable, in which case nothing is allocated. Runs on the main thread:
// allocates.
std::unique_ptr<SantoorEngine> prepareEngine (double sampleRate, const EngineParams& params);

// Plays one on-screen keyboard note as a note-on (or, at velocity 0 or less, a note-off) on channel 1.
void playKeyboardNote (SantoorEngine& engine, const KeyboardNote& note) noexcept;

// Interprets one MIDI message of `size` bytes as the engine's key and controller operations:
// notes, mod wheel, sustain pedal, all sound off and all notes off, pitch bend; the channel is
// ignored and everything else, and every channel message shorter than three bytes, is ignored.
// Reads no byte beyond `size`.
void handleMidiMessage (SantoorEngine& engine, const std::uint8_t* data, int size) noexcept;

// The walk of one block, apart from what renders and what handles the events: the samples are
// rendered in runs of at most 32, cut at each event's position (clamped into the block). `Target`
// provides renderRun (int start, int length) and handleEvent (const std::uint8_t*, int).
template <typename Target>
class BlockWalk
{
public:
    BlockWalk (Target& blockTarget, int numSamples) noexcept
        : target (blockTarget), length (std::max (numSamples, 0)) {}

    void handleEvent (int samplePosition, const std::uint8_t* data, int size) noexcept
    {
        renderUpTo (std::clamp (samplePosition, 0, length));
        target.handleEvent (data, size);
    }

    void finish() noexcept { renderUpTo (length); }

private:
    void renderUpTo (int end) noexcept
    {
        while (done < end)
        {
            const int run = std::min (kMaxRenderSamples, end - done);
            target.renderRun (done, run);
            done += run;
        }
    }

    Target& target;
    int length;
    int done = 0;
};

// Renders one host block into left and right while its MIDI events are handed over in order.
// Rendering allocates nothing, locks nothing and throws nothing.
class BlockRenderer
{
public:
    BlockRenderer (SantoorEngine& engine, float* left, float* right, int numSamples) noexcept;
    BlockRenderer (const BlockRenderer&) = delete;
    BlockRenderer& operator= (const BlockRenderer&) = delete;

    // Renders up to the event's position, clamped into the block, then handles the event.
    void handleEvent (int samplePosition, const std::uint8_t* data, int size) noexcept;

    // Renders the rest of the block.
    void finish() noexcept;

private:
    struct EngineTarget
    {
        SantoorEngine& engine;
        float* left;
        float* right;

        void renderRun (int start, int length) noexcept;
        void handleEvent (const std::uint8_t* data, int size) noexcept;
    };

    EngineTarget target;
    BlockWalk<EngineTarget> walk;
};
} // namespace velmora
