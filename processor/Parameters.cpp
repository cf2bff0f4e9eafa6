#include "Parameters.h"
#include "NumberText.h"
#include "VelmoraSantoorProcessor.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ValueToText = std::function<juce::String (float value, int maximumLength)>;
using TextToValue = std::function<float (const juce::String& text)>;

// The number at the start of typed text, in the parameter's own units. Text holding no finite
// number ("nan", "inf", a number beyond the float range, an exponent beyond any) counts as no
// number and reads as 0, so typed text never puts a non-finite value into a parameter.
float typedNumber (const juce::String& text, double scale)
{
    const auto value = readNumber (text) * scale;
    if (! std::isfinite (value) || std::abs (value) > static_cast<double> (FLT_MAX))
        return 0.0f;
    return static_cast<float> (value);
}

ValueToText percent()
{
    return [] (float value, int) { return juce::String (juce::roundToInt (value * 100.0f)) + " %"; };
}

// Percent texts read back as themselves: "60 %" and "60" both mean 0.6.
TextToValue percentFromText()
{
    return [] (const juce::String& text) { return typedNumber (text, 0.01); };
}

TextToValue numberFromText()
{
    return [] (const juce::String& text) { return typedNumber (text, 1.0); };
}

ValueToText fixed (int decimals, const char* suffix)
{
    return [decimals, suffix] (float value, int)
    {
        const float p = std::pow (10.0f, static_cast<float> (decimals));
        float r = std::round (value * p) / p;
        r = r + 0.0f; // -0 shows as 0
        return juce::String (static_cast<double> (r), decimals) + suffix;
    };
}

ValueToText multiplierText()
{
    return [] (float value, int) { return juce::String (static_cast<double> (value), 2) + "x"; };
}

ValueToText semitoneText()
{
    return [] (float value, int) { return juce::String (juce::roundToInt (value)) + " st"; };
}

ValueToText valueToText (const ParameterRow& row)
{
    switch (row.text)
    {
        case ValueText::percent:    return percent();
        case ValueText::fixed:      return fixed (row.decimals, row.suffix);
        case ValueText::multiplier: return multiplierText();
        case ValueText::semitones:  return semitoneText();
        case ValueText::item:       break;
    }
    return {};
}

void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, ValueToText valueToText, TextToValue textToValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, parameterVersionHint }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (valueToText))
                                             .withValueFromStringFunction (std::move (textToValue))));
}

// Choice items are typed without regard to case; an unknown name selects the first item.
void addChoice (Layout& layout, const char* id, const char* name, juce::StringArray items)
{
    auto fromText = [items] (const juce::String& text) { return juce::jmax (0, items.indexOf (text, true)); };
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, parameterVersionHint }, name, items, 0,
        juce::AudioParameterChoiceAttributes().withValueFromStringFunction (std::move (fromText))));
}

static_assert (std::bit_cast<std::uint32_t> (parameterRows::decaySkew) == 0x3F516CE6u);
static_assert (std::bit_cast<std::uint32_t> (parameterRows::bendTimeSkew) == 0x3ECE9D42u);
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelmoraSantoorProcessor::createLayout()
{
    Layout layout;
    for (const auto& row : parameterTable)
    {
        if (row.isChoice())
        {
            juce::StringArray items;
            for (const char* item : row.items)
                items.add (item);
            addChoice (layout, row.id, row.name, items);
        }
        else
        {
            addFloat (layout, row.id, row.name, { row.start, row.end, row.interval, row.skew, false }, row.defaultValue,
                      valueToText (row), row.text == ValueText::percent ? percentFromText() : numberFromText());
        }
    }
    return layout;
}
} // namespace velmora
