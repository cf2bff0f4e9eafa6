/*
 * Holds the shared machinery of the CLAP fuzz targets. Each Instance builds the instrument through
 * createPluginInstance with a processor pointed at a data folder that does not exist, initialises
 * it, lists its parameters and snapshots its state, so that restart can load that snapshot back
 * before each input. activeInstance lazily builds and caches one activated, processing instance
 * per rate for the whole process, while idleInstance is a single instance that is never activated.
 * fail and check end the run on the first broken promise, and checkAudioThread turns one
 * audio-thread call's tally into such a failure.
 */
#include "ClapFuzzSession.h"

#include "PluginCreation.h"
#include "PluginDescriptor.h"
#include "VelmoraSantoorProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace velmora::fuzz
{

namespace
{
// A data folder that does not exist: the fuzzers never read the user's presets.
std::unique_ptr<juce::AudioProcessor> makeSantoor (const juce::File&)
{
    return std::make_unique<VelmoraSantoorProcessor> (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-fuzz-no-such-folder"));
}

const clap_plugin* create (const TestHost& host)
{
    // check aborts on a null plug-in, so every later use may dereference it.
    const auto* plugin = createPluginInstance (host.clapHost(), pluginDescriptor.id, makeSantoor);
    check (plugin != nullptr, "the plug-in could not be created");
    return plugin;
}

// Quiet about the host's misuse, which the fuzzers commit on purpose.
HostOptions fuzzHost()
{
    HostOptions options;
    options.printLog = false;
    return options;
}
} // namespace

void fail (const std::string& what)
{
    // std::abort need not flush stdio buffers, so the message is flushed by hand before the
    // process dies.
    std::fprintf (stderr, "\n==== broken promise: %s\n", what.c_str());
    std::fflush (stderr);
    std::abort();
}

//==================================================================================================
Instance::Instance() : host (fuzzHost()), instance (host, create (host))
{
    check (instance.init(), "clap_plugin.init failed");
    params = listParams (instance);
    // The count is fixed here; the params fuzzer's count check compares against this listing, so a
    // change to the parameter set must change this number.
    check (params.size() == 23, "the plug-in does not list its 23 parameters");
    // The snapshot is taken once, right after init, and is what every restart returns to.
    check (saveState (instance, startState), "the starting state could not be saved");
}

void Instance::restart()
{
    // Only the state is reloaded; audio-side activity is left to the caller, which the process
    // fuzzer resets separately.
    check (loadState (instance, startState), "the starting state could not be loaded");
    host.clearRecord();
}

void Instance::checkParams()
{
    const auto* ext = instance.params();

    for (const auto& p : params)
    {
        // Starting at -1 makes a get_value that reports success without writing fail the range
        // check.
        double value = -1.0;
        check (ext->get_value (instance.plugin(), p.info.id, &value), "get_value refused a listed parameter");
        check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "a parameter's value left 0..1");
    }
}

void Instance::pumpMessages()
{
    // At most 64 messages per call, so a message that keeps posting another cannot hold the fuzzer
    // in this loop.
    for (int i = 0; i < 64 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

ActiveInstance::ActiveInstance (double sampleRate, uint32_t frames)
    : rate (sampleRate), maxFrames (frames), output (2, frames + 1)
{
    // The listener locks are gathered before activation, and each later checkAudioThread accepts
    // only these.
    listenerLocks = hostValueLocks (instance);
    check (instance.activate (rate, 1, maxFrames), "activation failed");
    check (instance.startProcessing(), "start_processing failed");
}

ActiveInstance& activeInstance (size_t rateIndex)
{
    static std::map<size_t, std::unique_ptr<ActiveInstance>> instances;
    // The modulo wraps any index onto the rate list: index 5 lands on slot 1, 48000 Hz, so both
    // always name the same slot.
    auto& slot = instances[rateIndex % fuzzRates.size()];

    if (slot == nullptr)
        slot = std::make_unique<ActiveInstance> (fuzzRates[rateIndex % fuzzRates.size()], fuzzMaxFrames);

    return *slot;
}

Instance& idleInstance()
{
    static Instance instance;
    return instance;
}

void checkAudioThread (const AudioThreadTally& tally, const std::set<const void*>& listenerLocks, uint64_t allowedAllocations,
                       const char* call)
{
    const auto complain = [&] (const char* what)
    {
        fail (std::string (call) + ": " + what + " on the audio thread (" + tally.summary() + ")");
    };

    // Allocations and frees are bounded separately; passing the largest uint64_t disables the heap
    // check.
    if (tally.allocations > allowedAllocations || tally.frees > allowedAllocations)
        complain ("heap use");

    if (locksOutside (tally, listenerLocks) > 0)
        complain ("a lock other than a parameter's listener locks");

    // Even a wait on an allowed listener lock counts as a failure.
    if (tally.lockWaits > 0)
        complain ("a wait for a lock");
}

} // namespace velmora::fuzz
