#pragma once

#include <array>

namespace velmora
{
// The 23 parameters in parameter order: a parameter's position here is its index in the
// processor and the order in which a preset sets them.
inline constexpr int numParameters = 23;

inline constexpr std::array<const char*, numParameters> parameterIds {
    "tone",    "resonance", "decay",  "reverb",     "sa",      "thaat",     "intonation", "off_notes",
    "a4",      "spread",    "variation", "strike",  "roll_speed", "damping", "vel_curve",  "volume",
    "width",   "room",      "eq_low", "eq_high",    "stroke",  "bend_range", "bend_time"
};

// Index of each parameter in parameterIds.
namespace param
{
    enum Index : int
    {
        tone, resonance, decay, reverb, sa, thaat, intonation, off_notes,
        a4, spread, variation, strike, roll_speed, damping, vel_curve, volume,
        width, room, eq_low, eq_high, stroke, bend_range, bend_time
    };
}

// The parameter tree's state type and the version hint every parameter id carries.
inline constexpr const char* stateType = "VelmoraSantoor";
inline constexpr int parameterVersionHint = 1;
} // namespace velmora
