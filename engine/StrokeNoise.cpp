#include "StrokeNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
void StrokeNoise::start (float draw, float level, float voicePan, double noiseRate) noexcept
{
    const float u = 2.0f * draw - 1.0f;
    float centre = static_cast<float> (900.0 * (1.0 + 0.2 * static_cast<double> (u)));
    centre = static_cast<float> (std::min (static_cast<double> (centre), 0.45 * noiseRate));
    const double w = 2.0 * std::numbers::pi * static_cast<double> (centre) / noiseRate;

    const double radius = std::exp (-w / 1.4);
    a1 = static_cast<float> (-2.0 * radius * std::cos (w));
    a2 = static_cast<float> (radius * radius);
    // 0.5 sqrt (0.7) at 48 kHz. White noise spreads the same power over more hertz the higher the
    // rate, while the resonator's peak gain, set by its bandwidth in hertz, grows with the rate: the
    // knock's power would grow in proportion to the rate, so the gain falls with its square root.
    const double rateScale = std::sqrt (48000.0 / noiseRate);
    gain = static_cast<float> ((1.0 - radius * radius) * 0.5 * 0.8366600275039673 * rateScale);
    y1 = 0.0f;
    y2 = 0.0f;

    amplitude = level;
    decay = static_cast<float> (std::exp (-6.91 / (noiseRate * 0.07)));   // 60 dB in 70 ms
    attack = static_cast<float> (std::exp (-1.0 / (noiseRate * 0.005)));  // 5 ms time constant
    envelope = 1.0f;
    pan = voicePan;
    samplesLeft = static_cast<std::int32_t> (noiseRate * 0.07);
}

int chooseStrokeVoice (const StrokeNoiseVoices& voices) noexcept
{
    int chosen = 0;
    for (int k = 1; k < kStrokeNoiseVoices; ++k)
    {
        const StrokeNoise& v = voices[static_cast<std::size_t> (k)];
        if (v.samplesLeft <= 0 || v.amplitude < voices[static_cast<std::size_t> (chosen)].amplitude)
            chosen = k;
    }
    return chosen;
}
} // namespace velmora
