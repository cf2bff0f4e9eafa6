// The built "Velmora Santoor.clap" in the test host, with the host's audio thread watched for heap
// and lock calls (the interposer is linked into this executable).
#pragma once

#include "AudioThreadWatch.h"
#include "Events.h"
#include "PluginInstance.h"
#include "PluginModule.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora
{
class VelmoraSantoorProcessor;
}

namespace velmora::test
{

using namespace testhost;

inline const std::string pluginPath = VELMORA_CLAP_PATH;

// The locks that delivering a host parameter value takes: each parameter's listener locks and
// JUCE's forwarding to the processor's listeners. Found by applying a new value to every
// parameter through a flush on the main thread, with that thread watched. The instance must be
// initialised and inactive, and is left as it was found (through its state). A first change of
// every parameter goes before, unwatched: the first change after a preset or state load also
// tells the processor's editor, which is not a listener lock and must not be taken for one.
inline std::set<const void*> hostValueLocks (PluginInstance& instance)
{
    const auto params = listParams (instance);
    std::set<const void*> locks;
    std::vector<uint8_t> state;

    if (! saveState (instance, state))
        throw std::runtime_error ("the state could not be saved");

    for (const double value : { 0.25, 0.75 })
    {
        EventList in;
        OutputEvents out;

        for (const auto& p : params)
            in.paramValue (0, p.info.id, value);

        AudioThreadTally tally;

        {
            const WatchScope watch (tally);
            instance.flush (in, out);
        }

        if (value == 0.75)
            for (size_t i = 0; i < tally.numLocks; ++i)
                locks.insert (tally.lockUses[i].lock);
    }

    if (! loadState (instance, state))
        throw std::runtime_error ("the state could not be loaded");

    return locks;
}

// Lock calls of a tally on locks outside the given set.
inline uint64_t locksOutside (const AudioThreadTally& tally, const std::set<const void*>& allowed)
{
    uint64_t n = tally.unlistedLocks;

    for (size_t i = 0; i < tally.numLocks; ++i)
        if (allowed.count (tally.lockUses[i].lock) == 0)
            n += tally.lockUses[i].taken;

    return n;
}

inline uint64_t locksInside (const AudioThreadTally& tally, const std::set<const void*>& allowed)
{
    return tally.locks - locksOutside (tally, allowed);
}

// How the instrument is reached: the built plug-in loaded from its file, or its bridge and
// processor linked into this executable, where JUCE's message queue is pumped between blocks as a
// host's message loop would (the loaded plug-in's own JUCE has no loop on this platform).
enum class Build
{
    loaded,
    linked
};

const char* toString (Build build);

// One instance, initialised, its host-value locks known, then activated and processing.
struct WatchedSantoor
{
    explicit WatchedSantoor (Build build = Build::loaded, double rate = 48000.0, uint32_t maxFrames = 512);

    clap_process_status block (uint32_t frames, const EventList& in, const clap_event_transport* transport = nullptr)
    {
        out.clear();
        const auto status = instance.process (frames, &output, in, out, transport);
        pumpMessages();
        return status;
    }

    clap_process_status silentBlock (uint32_t frames)
    {
        const EventList none;
        return block (frames, none);
    }

    // Delivers what the linked instrument posted to JUCE's message queue (main thread).
    void pumpMessages();

    // The CLAP id of a parameter: the 32-bit string hash of its id.
    static clap_id paramId (const std::string& id)
    {
        uint32_t h = 0;

        for (const unsigned char c : id)
            h = h * 31u + c;

        return h;
    }

    Build build;
    VelmoraSantoorProcessor* processor = nullptr; // the linked build's processor
    std::unique_ptr<PluginModule> module;
    TestHost host;
    PluginInstance instance;
    AudioPort output;
    OutputEvents out;
    uint32_t maxBlock;
    std::set<const void*> listenerLocks;
};

} // namespace velmora::test
