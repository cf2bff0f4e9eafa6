#pragma once

#include <cstdint>

namespace velmora
{
// The engine's random draw: one 32-bit xorshift step on the generator's state, stored back,
// giving r = (x >> 8) * 2^-24 in [0, 1), computed in single precision. Every generator of the
// engine has a fixed seed, so equal parameters and events always give equal audio.
inline float nextRandom (std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float> (x >> 8) * (1.0f / 16777216.0f);
}

// The signed form 2r - 1, in single precision, in [-1, 1).
inline float nextSignedRandom (std::uint32_t& state) noexcept
{
    return 2.0f * nextRandom (state) - 1.0f;
}
} // namespace velmora
