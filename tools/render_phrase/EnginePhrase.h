#pragma once

#include "EngineParams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{
class SantoorEngine;
}

namespace velmora::phrase
{
// One MIDI message of the phrase at its time from the start.
struct PhraseEvent
{
    double seconds = 0.0;
    std::array<std::uint8_t, 3> bytes {};
};

// A single stroke of the opening, held until the next one: the notes whose pitch can be checked.
struct SingleStrike
{
    double seconds = 0.0;
    int note = 0;
    double heldSeconds = 0.0;
};

// The built-in phrase: single strokes across the compass, a fast passage, a mod-wheel roll, a pitch
// bend and the sustain pedal, in time order, then a tail for the reverb.
const std::vector<PhraseEvent>& phraseEvents();
const std::vector<SingleStrike>& singleStrikes();
double phraseSeconds();

// The parameters the phrase is played with: the defaults with some hand damping, so that the
// pedal is heard.
EngineParams phraseParams();

struct StereoAudio
{
    double sampleRate = 0.0;
    std::vector<float> left;
    std::vector<float> right;
};

// Plays time-ordered events through a prepared engine into `frames` samples of left and right, in
// host blocks of `blockSize` samples, the parameters applied at the start of every block, as the
// plug-in does. Runs with flush-to-zero and denormals-are-zero.
void playEvents (SantoorEngine& engine, const EngineParams& params, const std::vector<PhraseEvent>& events,
                 float* left, float* right, std::size_t frames, int blockSize);

// Renders the phrase through a freshly prepared engine in host blocks of `blockSize` samples, as
// the plug-in does. Deterministic: the same rate and block size give the same samples. Returns no
// samples when the rate is not one an engine can be prepared for.
StereoAudio renderPhrase (double sampleRate, int blockSize = 256);
} // namespace velmora::phrase
