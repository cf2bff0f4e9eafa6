#include "NumberText.h"
#include "VelmoraSantoorProcessor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
// "VC2!" read as a little-endian 32-bit integer.
constexpr std::uint32_t stateMagic = 0x21324356;

// A state is a couple of kilobytes; anything past this is not ours.
constexpr std::size_t maxStateTextBytes = 1 << 20;

// Each level of element nesting takes a '<' of the text, so their count bounds how deep the
// recursive XML parser can go. A state holds about two dozen elements.
constexpr int maxStateMarkup = 512;

constexpr float defaultUiScale = 0.8f;

const juce::Identifier uiScaleKey ("uiScale");
const juce::Identifier presetKeyId ("preset");
const juce::Identifier presetDirtyKey ("presetDirty");
const juce::Identifier valueKey ("value");

bool isSafeToParse (const juce::String& text)
{
    // A document type can define entities that expand without bound.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return false;

    int markup = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > maxStateMarkup)
            return false;
    return true;
}

// The XML inside a state blob, or null when the blob is not one of ours or not safe to parse.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return nullptr;

    const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return nullptr;

    const auto textBytes = static_cast<std::size_t> (std::min<std::int64_t> (length, sizeInBytes - 8));
    if (textBytes > maxStateTextBytes)
        return nullptr;

    // Decode a zero-terminated copy, so that nothing reads past the bytes given.
    const std::string copy (bytes + 8, textBytes);
    const auto text = juce::String::fromUTF8 (copy.c_str());
    if (! isSafeToParse (text))
        return nullptr;
    return juce::parseXML (text);
}

// An element may repeat an attribute. The tree keeps every copy: reads find the first, while a
// save writes one copy per name, the last. Only the first copy stays, so that what is saved is
// what was read.
void dropRepeatedProperties (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        // Every name before i appears once: only a later copy can repeat this one.
        const auto name = tree.getPropertyName (i);
        bool repeated = false;
        for (int j = i + 1; j < tree.getNumProperties() && ! repeated; ++j)
            repeated = tree.getPropertyName (j) == name;
        if (! repeated)
            continue;

        const auto first = tree.getProperty (name);
        while (tree.hasProperty (name))
            tree.removeProperty (name, nullptr);
        tree.setProperty (name, first, nullptr);
        --i; // the next name now sits at i; this one went to the end, once
    }

    for (auto child : tree)
        dropRepeatedProperties (child);
}

// A parameter value that is not a finite number is dropped, so that the parameter takes its
// default; a finite one beyond the float range is pulled into it before the parameter tree reads
// it. The parameter tree takes a value from any child that names a parameter id, whatever the
// child's type, so every child is looked at.
void sanitiseParameterValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        // An element may repeat an attribute; the first "value" is the one read, so drop
        // non-finite ones until a finite one (or none) comes first.
        while (const auto* value = child.getPropertyPointer (valueKey))
        {
            const auto number = readNumber (*value);
            if (! std::isfinite (number))
            {
                child.removeProperty (valueKey, nullptr);
                continue;
            }
            if (std::abs (number) > static_cast<double> (FLT_MAX))
                child.setProperty (valueKey, std::copysign (static_cast<double> (FLT_MAX), number), nullptr);
            break;
        }
    }
}

float restoredUiScale (const juce::ValueTree& tree)
{
    const auto* property = tree.getPropertyPointer (uiScaleKey);
    const auto scale = property != nullptr ? readNumber (*property) : static_cast<double> (defaultUiScale);
    if (! std::isfinite (scale))
        return defaultUiScale;
    return static_cast<float> (juce::jlimit (0.75, 2.0, scale));
}
} // namespace

void VelmoraSantoorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (uiScaleKey, static_cast<double> (uiScale.load()), nullptr);
    state.setProperty (presetKeyId, juce::String::fromUTF8 (currentPresetKey.data(), static_cast<int> (currentPresetKey.size())), nullptr);
    state.setProperty (presetDirtyKey, presetDirty.load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraSantoorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    applyState (data, sizeInBytes);
}

bool VelmoraSantoorProcessor::applyState (const void* data, int sizeInBytes)
{
    const auto xml = parseStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;
    sanitiseParameterValues (tree);
    dropRepeatedProperties (tree);

    uiScale = restoredUiScale (tree);

    loadingPreset = true;
    apvts.replaceState (tree);
    loadingPreset = false;

    currentPresetKey = tree.getProperty (presetKeyId).toString().toStdString();
    currentPresetIndex = -1;
    presetDirty = static_cast<bool> (tree.getProperty (presetDirtyKey));

    if (onPresetChanged)
        onPresetChanged();
    return true;
}
} // namespace velmora
