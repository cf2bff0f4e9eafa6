// Text into the fixed-size character fields of CLAP records.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace velmora
{

// Copies UTF-8 text into a host buffer of the given capacity (at least 1): cut at a character
// boundary to at most capacity - 1 bytes, always terminated.
void copyText (const juce::String& text, char* destination, std::size_t capacity) noexcept;

// The text of a fixed-size field that the host filled: read up to its first zero byte, never past
// the field, so a field without a terminator is still read safely.
juce::String textOfField (const char* field, std::size_t capacity);

} // namespace velmora
