#pragma once

#include "Preset.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// The factory presets built into the library and the user's preset files, read once.
class PresetLibrary
{
public:
    explicit PresetLibrary (juce::File dataFolder) : root (std::move (dataFolder)) {}

    // Fills factoryPresets from the embedded factory resource, in resource order.
    void loadFactoryPresets();

    // Fills userPresets from the ".santoorpreset" files directly inside root/Presets, sorted by
    // name. A file that cannot be read or parsed is skipped; nothing here throws.
    void scanUserPresets();

    juce::File root;
    std::vector<Preset> factoryPresets;
    std::vector<Preset> userPresets;
};
} // namespace velmora
