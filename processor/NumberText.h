// Numbers read from text that comes from outside (typed values, host state).
#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// JUCE's text-to-double reader keeps a number's exponent in an int and overflows (undefined
// behaviour) on an exponent of more than nine significant digits. Such an exponent is beyond
// any double anyway; this reads the text as JUCE does, except that a text holding one reads as NaN,
// which every caller already takes for "no number".
double readNumber (const juce::String& text) noexcept;

// The same for a value of a parsed tree: strings go through readNumber, other kinds convert as
// JUCE converts them.
double readNumber (const juce::var& value) noexcept;

} // namespace velmora
