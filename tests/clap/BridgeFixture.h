// An instance of the bridge around a FakeProcessor, driven through its clap_plugin record by the
// test host.
#pragma once

#include "ClapJuceWrapper.h"
#include "FakeProcessor.h"
#include "PluginCreation.h"
#include "PluginDescriptor.h"

#include "Events.h"
#include "PluginInstance.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test
{

using testhost::AudioPort;
using testhost::EventList;
using testhost::HostOptions;
using testhost::Offer;
using testhost::OutputEvents;
using testhost::TestHost;

// Holds the processor made by the most recent call of the factory below; each Bridge reads it
// straight after creating its instance, so the pointer it takes is the one made during that
// creation.
inline FakeProcessor* lastFakeProcessor = nullptr;

// Factory handed to createPluginInstance: it ignores the file argument and keeps a raw pointer to
// the processor whose ownership it passes on.
inline std::unique_ptr<juce::AudioProcessor> makeFakeProcessor (const juce::File&)
{
    auto processor = std::make_unique<FakeProcessor>();
    lastFakeProcessor = processor.get();
    return processor;
}

struct Bridge
{
    explicit Bridge (HostOptions options = {}, bool initialise = true) : host (options)
    {
        const auto* plugin = createPluginInstance (host.clapHost(), pluginId, makeFakeProcessor);
        // Not owned here: the plug-in instance owns the processor, so this pointer lives only as
        // long as `instance`.
        processor = lastFakeProcessor;
        instance = std::make_unique<testhost::PluginInstance> (host, plugin);

        // Passing false leaves init() to the test, for checks that need an instance not yet
        // initialised.
        if (initialise)
            instance->init();
    }

    const clap_plugin* plugin() const { return instance->plugin(); }
    const clap_plugin_params& params() const { return *instance->params(); }

    clap_id idOf (const char* parameterId) const { return testhost::paramIdOf (parameterId); }

    // The host-misbehaving reports that reached the host's log.
    std::vector<std::string> hostErrors() const { return host.logMessages (CLAP_LOG_HOST_MISBEHAVING); }

    void activateAndStart (double rate = 48000.0, uint32_t maxFrames = 512)
    {
        // A failed ASSERT here returns from this helper only, so the calling test carries on after
        // the fatal failure is recorded. Blocks longer than maxFrames are refused later (513 > 512
        // in the bad-block cases).
        ASSERT_TRUE (instance->activate (rate, 1, maxFrames));
        ASSERT_TRUE (instance->startProcessing());
    }

    clap_process_status process (uint32_t frames, const EventList& in, OutputEvents& out,
                                 const clap_event_transport* transport = nullptr)
    {
        // A fresh stereo port for each call: whatever the processor writes is dropped when the
        // call returns.
        AudioPort output (2, frames);
        return instance->process (frames, &output, in, out, transport);
    }

    TestHost host;
    FakeProcessor* processor = nullptr;
    std::unique_ptr<testhost::PluginInstance> instance;
};

} // namespace velmora::test
