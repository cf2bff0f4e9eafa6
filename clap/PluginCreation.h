// Building a plug-in instance for the factory.
#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmora
{

using ProcessorMaker = std::unique_ptr<juce::AudioProcessor> (*) (const juce::File& dataFolder);

// The per-user folder of the instrument's own data.
juce::File pluginDataFolder();

// The clap_plugin record of a new instance around the processor that makeProcessor builds, or null:
// for a null or foreign plug-in id (a foreign one is named on standard output), and when building
// throws (named on standard error). Nothing is thrown.
const clap_plugin* createPluginInstance (const clap_host* host, const char* requestedId, ProcessorMaker makeProcessor) noexcept;

} // namespace velmora
