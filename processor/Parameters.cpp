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

juce::NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew, false };
}

// Skews that put 1.0 (decay) and 0.8 s (bend time) exactly at the middle of the travel.
constexpr float decaySkew = 0.8180679f;
constexpr float bendTimeSkew = 0.40354353f;
static_assert (std::bit_cast<std::uint32_t> (decaySkew) == 0x3F516CE6u);
static_assert (std::bit_cast<std::uint32_t> (bendTimeSkew) == 0x3ECE9D42u);
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelmoraSantoorProcessor::createLayout()
{
    const auto multiplierText = [] (float value, int) { return juce::String (static_cast<double> (value), 2) + "x"; };
    const auto semitoneText = [] (float value, int) { return juce::String (juce::roundToInt (value)) + " st"; };
    const auto number = numberFromText();
    const auto percentNumber = percentFromText();

    Layout layout;
    addFloat (layout, "tone", "Tone", range (-1.0f, 1.0f, 0.01f), 0.0f, fixed (2, ""), number);
    addFloat (layout, "resonance", "Resonance", range (0.0f, 1.0f, 0.01f), 0.6f, percent(), percentNumber);
    addFloat (layout, "decay", "Decay", range (0.25f, 2.0f, 0.01f, decaySkew), 1.0f, multiplierText, number);
    addFloat (layout, "reverb", "Reverb", range (0.0f, 1.0f, 0.01f), 0.2f, percent(), percentNumber);
    addChoice (layout, "sa", "Sa", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" });
    addChoice (layout, "thaat", "Thaat",
               { "Bilawal", "Kalyan", "Khamaj", "Bhairav", "Poorvi", "Marwa", "Kafi", "Asavari", "Bhairavi", "Todi", "Chromatic" });
    addChoice (layout, "intonation", "Intonation", { "Just", "Equal" });
    addChoice (layout, "off_notes", "Off-raga Notes", { "Snap", "Mute" });
    addFloat (layout, "a4", "A4 Tuning", range (415.0f, 466.0f, 0.1f), 440.0f, fixed (1, " Hz"), number);
    addFloat (layout, "spread", "Unison Spread", range (0.0f, 2.0f, 0.01f), 1.0f, percent(), percentNumber);
    addFloat (layout, "variation", "Variation", range (0.0f, 1.0f, 0.01f), 0.7f, percent(), percentNumber);
    addFloat (layout, "strike", "Strike Point", range (0.04f, 0.2f, 0.001f), 0.085f, fixed (3, ""), number);
    addFloat (layout, "roll_speed", "Roll Speed", range (0.5f, 1.5f, 0.01f), 1.0f, multiplierText, number);
    addFloat (layout, "damping", "Hand Damping", range (0.0f, 1.0f, 0.01f), 0.0f, percent(), percentNumber);
    addFloat (layout, "vel_curve", "Velocity Curve", range (-1.0f, 1.0f, 0.01f), 0.0f, fixed (2, ""), number);
    addFloat (layout, "volume", "Volume", range (-24.0f, 12.0f, 0.1f), 0.0f, fixed (1, " dB"), number);
    addFloat (layout, "width", "Stereo Width", range (0.0f, 1.0f, 0.01f), 0.8f, percent(), percentNumber);
    addFloat (layout, "room", "Room Size", range (0.0f, 1.0f, 0.01f), 0.4f, percent(), percentNumber);
    addFloat (layout, "eq_low", "Bass EQ", range (-12.0f, 12.0f, 0.1f), 0.0f, fixed (1, " dB"), number);
    addFloat (layout, "eq_high", "Treble EQ", range (-12.0f, 12.0f, 0.1f), 0.0f, fixed (1, " dB"), number);
    addFloat (layout, "stroke", "Stroke", range (0.0f, 1.0f, 0.01f), 0.4f, percent(), percentNumber);
    addFloat (layout, "bend_range", "Bend Range", range (0.0f, 12.0f, 1.0f), 2.0f, semitoneText, number);
    addFloat (layout, "bend_time", "Bend Time", range (0.1f, 4.0f, 0.01f, bendTimeSkew), 0.8f, fixed (2, " s"), number);
    return layout;
}
} // namespace velmora
