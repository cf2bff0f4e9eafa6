// The library's one exported symbol, its factory, and the instrument the factory builds.
#include "PluginDescriptor.h"
#include "PluginCreation.h"

#include "VelmoraSantoorProcessor.h"

#include <cstring>

namespace
{
std::unique_ptr<juce::AudioProcessor> makeSantoorProcessor (const juce::File& dataFolder)
{
    // createPluginInstance calls this to build the processor, passing the data folder on to the
    // processor's constructor.
    return std::make_unique<velmora::VelmoraSantoorProcessor> (dataFolder);
}

uint32_t getPluginCount (const clap_plugin_factory*) noexcept
{
    // The library holds exactly one plug-in, so the host should only ask for index 0.
    return 1;
}

const clap_plugin_descriptor* getPluginDescriptor (const clap_plugin_factory*, uint32_t) noexcept
{
    // The index is not checked: any index returns the same descriptor.
    return &velmora::pluginDescriptor;
}

const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId) noexcept
{
    return velmora::createPluginInstance (host, pluginId, makeSantoorProcessor);
}

const clap_plugin_factory pluginFactory = { getPluginCount, getPluginDescriptor, createPlugin };

bool entryInit (const char*) noexcept
{
    return true;
}

void entryDeinit() noexcept
{
}

const void* entryGetFactory (const char* factoryId) noexcept
{
    // Only the plug-in factory id is answered. A null or other id gives nullptr, which tells the
    // host that factory is not offered.
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &pluginFactory;

    return nullptr;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry = {
    CLAP_VERSION_INIT,
    entryInit,
    entryDeinit,
    entryGetFactory,
};
