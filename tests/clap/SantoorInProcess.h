// The instrument's own processor inside the bridge, in process, where the tests can look at it
// through the JUCE processor interface while the test host drives the bridge.
#pragma once

#include "BridgeFixture.h"

#include "VelmoraSantoorProcessor.h"

namespace velmora::test
{

inline VelmoraSantoorProcessor* lastSantoor = nullptr;

inline std::unique_ptr<juce::AudioProcessor> makeSantoor (const juce::File& dataFolder)
{
    auto processor = std::make_unique<VelmoraSantoorProcessor> (dataFolder);
    lastSantoor = processor.get();
    return processor;
}

struct SantoorInProcess : ::testing::Test
{
    explicit SantoorInProcess (testhost::HostOptions options = {})
        : host (options),
          plugin (createPluginInstance (host.clapHost(), pluginId, makeSantoor)), processor (lastSantoor), instance (host, plugin)
    {
        instance.init();
    }

    TestHost host;
    const clap_plugin* plugin;
    VelmoraSantoorProcessor* processor;
    testhost::PluginInstance instance;
};

} // namespace velmora::test
