/*
 * Checks the requested id against the descriptor, builds the processor with its data folder and
 * wraps it in a new instance, catching whatever building throws.
 */
#include "PluginCreation.h"
#include "ClapJuceWrapper.h"
#include "PluginDescriptor.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace velmora
{

juce::File pluginDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora Audio/Velmora Santoor");
}

const clap_plugin* createPluginInstance (const clap_host* host, const char* requestedId, ProcessorMaker makeProcessor) noexcept
{
    // A null id is refused before strcmp, which needs a valid string.
    if (requestedId == nullptr)
        return nullptr;

    try
    {
        // JUCE's GUI side stays initialised while the id is checked and the processor and wrapper
        // are built.
        const juce::ScopedJuceInitialiser_GUI juce;

        if (std::strcmp (requestedId, pluginDescriptor.id) != 0)
        {
            std::cout << "Warning: CLAP asked for plugin_id '" << requestedId << "' and JuceCLAPWrapper ID is '"
                      << pluginDescriptor.id << "'" << std::endl;
            return nullptr;
        }

        auto processor = makeProcessor (pluginDataFolder());
        // The wrapper is allocated here and not freed; the caller gets only its clap_plugin
        // record.
        auto* wrapper = new ClapJuceWrapper (host, std::move (processor));
        return wrapper->clapPlugin();
    }
    catch (const std::exception& e)
    {
        std::cerr << "clap_plugin_factory.create_plugin: the plug-in could not be created: " << e.what() << std::endl;
    }
    catch (...)
    {
        std::cerr << "clap_plugin_factory.create_plugin: the plug-in could not be created" << std::endl;
    }

    return nullptr;
}

} // namespace velmora
