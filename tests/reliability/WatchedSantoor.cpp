/*
 * Creates the instrument either by linking its processor into this executable or by loading the
 * built plug-in file, then takes it from initialised to processing. In the linked build,
 * makeSantoor records the processor it makes, so the constructor can keep a direct pointer to it,
 * and pumpMessages drains JUCE's message queue on the main thread.
 */
#include "WatchedSantoor.h"

#include "PluginCreation.h"
#include "PluginDescriptor.h"
#include "VelmoraSantoorProcessor.h"

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace velmora::test
{

namespace
{
// Read by the constructor only after creation and initialisation, and only in the linked build.
VelmoraSantoorProcessor* lastMade = nullptr;

// A data folder that does not exist: no user presets.
std::unique_ptr<juce::AudioProcessor> makeSantoor (const juce::File&)
{
    auto processor = std::make_unique<VelmoraSantoorProcessor> (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-reliability-no-such-folder"));
    lastMade = processor.get();
    return processor;
}

const clap_plugin* createInstance (Build build, std::unique_ptr<PluginModule>& module, const TestHost& host)
{
    if (build == Build::linked)
        return createPluginInstance (host.clapHost(), pluginDescriptor.id, makeSantoor);

    module = std::make_unique<PluginModule> (pluginPath);
    return module->create (host);
}
} // namespace

const char* toString (Build build)
{
    return build == Build::loaded ? "Loaded" : "Linked";
}

// createInstance fills module and reads host, so both are declared before instance and are built
// first.
WatchedSantoor::WatchedSantoor (Build how, double rate, uint32_t maxFrames)
    : build (how), host (HostOptions {}), instance (host, createInstance (how, module, host)), output (2, maxFrames),
      maxBlock (maxFrames)
{
    if (instance.plugin() == nullptr || ! instance.init())
        throw std::runtime_error ("the instance could not be created and initialised");

    if (build == Build::linked)
        processor = lastMade;

    listenerLocks = hostValueLocks (instance);
    pumpMessages();

    if (! instance.activate (rate, 1, maxFrames) || ! instance.startProcessing())
        throw std::runtime_error ("the instance did not start");

    // Cleared last, so heap and lock calls made while setting up are not counted against the audio
    // thread.
    host.clearAudioThreadTally();
}

void WatchedSantoor::pumpMessages()
{
    if (build == Build::linked)
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
}

} // namespace velmora::test
