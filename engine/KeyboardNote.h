#pragma once

#include <cstdint>

namespace velmora
{
// A note played on the on-screen keyboard, waiting to be handed to the engine.
struct KeyboardNote
{
    std::int32_t note = 0;    // only the low seven bits are used
    float velocity = 0.0f;    // 0..1; 0 or less releases the note
};
} // namespace velmora
