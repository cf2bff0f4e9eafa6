// The built "Velmora Santoor.clap" in the test host, with the host's audio thread watched for heap
// and lock calls (the interposer is linked into this executable).
#pragma once

#include "AudioThreadWatch.h"
#include "Events.h"
#include "HostValueLocks.h"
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
