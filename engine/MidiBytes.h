// The MIDI channel messages the instrument understands, byte by byte.
#pragma once

#include <cmath>
#include <cstdint>

namespace velmora::midi
{
// Status bytes of channel 1; the low four bits carry the channel.
inline constexpr std::uint8_t noteOff = 0x80;
inline constexpr std::uint8_t noteOn = 0x90;
inline constexpr std::uint8_t controller = 0xB0;
inline constexpr std::uint8_t pitchBend = 0xE0;
inline constexpr std::uint8_t statusMask = 0xF0;

// Controller numbers.
inline constexpr int modWheel = 1;
inline constexpr int sustainPedal = 64;
inline constexpr int allSoundOff = 120;
inline constexpr int allNotesOff = 123;

// A velocity from 0 to 1 as a MIDI velocity byte: times 127 in single precision, rounded to the
// nearest integer with halves to even, held to 0 ... 127; what is not above 0 (NaN too) gives 0.
inline std::uint8_t velocityByte (float velocity) noexcept
{
    const float scaled = velocity * 127.0f;
    if (! (scaled > 0.0f))
        return 0;
    if (scaled >= 127.0f)
        return 127;
    return static_cast<std::uint8_t> (std::nearbyint (scaled));
}
} // namespace velmora::midi
