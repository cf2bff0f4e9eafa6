#pragma once

#include "Xorshift.h"

#include <array>
#include <cstdint>

namespace velmora
{
inline constexpr int kStrokeNoiseVoices = 24;

// The dry knock of one hammer stroke: noise through a two-pole resonator near 900 Hz with a 5 ms
// rising attack and a 70 ms decay, at the host rate.
struct StrokeNoise
{
    float a1 = 0.0f;          // resonator feedback coefficients
    float a2 = 0.0f;
    float gain = 0.0f;        // resonator input gain
    float y1 = 0.0f;          // last two outputs
    float y2 = 0.0f;
    float amplitude = 0.0f;   // noise amplitude, decaying every sample
    float decay = 0.0f;       // per-sample factor of amplitude
    float attack = 0.0f;      // per-sample factor of envelope
    float envelope = 0.0f;    // falls from 1 toward 0; the voice sounds with 1 - envelope
    float pan = 0.0f;         // left share; the right share is 1 - pan
    std::int32_t samplesLeft = 0; // host samples the voice still runs; 0 or less: idle

    // Starts the voice for one stroke. `draw` is the stroke's random draw in [0, 1), which places
    // the resonance within 20 % of 900 Hz; `amplitude` the stroke's noise level.
    void start (float draw, float amplitude, float pan, double noiseRate) noexcept;

    // One host-rate sample of a running voice, added to left and right.
    void process (float& left, float& right, std::uint32_t& rng) noexcept
    {
        --samplesLeft;
        const float r = nextRandom (rng);
        const float y = (1.0f - envelope) * (2.0f * r - 1.0f) * amplitude * gain - a1 * y1 - a2 * y2;
        amplitude *= decay;
        envelope *= attack;
        y2 = y1;
        y1 = y;
        left += pan * y;
        right += (1.0f - pan) * y;
    }
};

using StrokeNoiseVoices = std::array<StrokeNoise, kStrokeNoiseVoices>;

// The voice a new stroke takes: starting from voice 0, each of voices 1 to 23 in turn replaces
// the choice when it is idle or strictly quieter than the voice chosen so far.
int chooseStrokeVoice (const StrokeNoiseVoices& voices) noexcept;

// Adds every running voice's next sample to left and right.
inline void addStrokeNoise (StrokeNoiseVoices& voices, std::uint32_t& rng, float& left, float& right) noexcept
{
    for (StrokeNoise& voice : voices)
        if (voice.samplesLeft > 0)
            voice.process (left, right, rng);
}

// addStrokeNoise on each of n consecutive samples of left and right. Voices only fall silent
// within a run (strokes start between runs), so the voices sounding at its start are found once and
// only they are visited, in the same order.
inline void addStrokeNoiseBlock (StrokeNoiseVoices& voices, std::uint32_t& rng, float* left, float* right, int n) noexcept
{
    StrokeNoise* sounding[kStrokeNoiseVoices];
    int count = 0;
    for (StrokeNoise& voice : voices)
        if (voice.samplesLeft > 0)
            sounding[count++] = &voice;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < count; ++k)
            if (sounding[k]->samplesLeft > 0)
                sounding[k]->process (left[i], right[i], rng);
}
} // namespace velmora
