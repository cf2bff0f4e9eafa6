#pragma once

#include <cstdint>

namespace velmora
{
// Snapshot of the 23 parameter values in their own units, taken once per block.
// Exactly 19 floats followed by 4 int32 choice indices, each named after its parameter id.
struct EngineParams
{
    float a4 = 440.0f;
    float tone = 0.0f;
    float resonance = 0.6f;
    float decay = 1.0f;
    float reverb = 0.2f;
    float room = 0.4f;
    float spread = 1.0f;
    float variation = 0.7f;
    float strike = 0.085f;
    float roll_speed = 1.0f;
    float damping = 0.0f;
    float stroke = 0.4f;
    float vel_curve = 0.0f;
    float volume = 0.0f;
    float width = 0.8f;
    float eq_low = 0.0f;
    float eq_high = 0.0f;
    float bend_range = 2.0f;
    float bend_time = 0.8f;
    std::int32_t sa = 0;
    std::int32_t thaat = 0;
    std::int32_t intonation = 0;
    std::int32_t off_notes = 0;
};

static_assert (sizeof (EngineParams) == 92, "EngineParams is 19 floats and 4 int32");
} // namespace velmora
