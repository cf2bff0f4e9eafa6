// What the CLAP bridge adds to a block: event conversion, host values delivered to parameters, the
// queue of parameter events to the host, around a processor that renders nothing.
#include "../clap/PlainProcessor.h"
#include "PluginCreation.h"
#include "PluginDescriptor.h"

#include "Events.h"
#include "PluginInstance.h"
#include "TestHost.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora::testhost;

class SilentProcessor final : public velmora::test::PlainProcessor
{
public:
    SilentProcessor()
    {
        for (int i = 0; i < 23; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 1 }, "P" + juce::String (i),
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
    using AudioProcessor::processBlock;
};

SilentProcessor* lastProcessor = nullptr;

std::unique_ptr<juce::AudioProcessor> makeSilent (const juce::File&)
{
    auto processor = std::make_unique<SilentProcessor>();
    lastProcessor = processor.get();
    return processor;
}

// One instance, active and processing, driven on the benchmark's own thread.
struct Rig
{
    Rig() : host (options()), plugin (velmora::createPluginInstance (host.clapHost(), velmora::pluginId, makeSilent))
    {
        processor = lastProcessor;
        plugin->init (plugin);
        plugin->activate (plugin, 48000.0, 1, 512);
        plugin->start_processing (plugin);
    }

    ~Rig()
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    static HostOptions options()
    {
        HostOptions o;
        o.threadCheck = Offer::none;
        o.params = Offer::none;
        return o;
    }

    TestHost host;
    const clap_plugin* plugin;
    SilentProcessor* processor = nullptr;
    AudioPort output { 2, 512 };
    EventList in;
    OutputEvents out;
    clap_process call = processCall (512, &output, in, out);
};

void BM_BridgeEmptyBlock (benchmark::State& state)
{
    Rig rig;

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.plugin->process (rig.plugin, &rig.call));
}
BENCHMARK (BM_BridgeEmptyBlock);

void BM_BridgeBlockWithNotes (benchmark::State& state)
{
    Rig rig;
    const auto notes = static_cast<uint32_t> (state.range (0));

    for (uint32_t i = 0; i < notes; ++i)
    {
        rig.in.noteOn (i * 512 / notes, static_cast<int16_t> (43 + i % 44), 0.8);
        rig.in.noteOff (i * 512 / notes, static_cast<int16_t> (43 + (i + 22) % 44), 0.0);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.plugin->process (rig.plugin, &rig.call));

    state.SetItemsProcessed (state.iterations() * notes * 2);
}
BENCHMARK (BM_BridgeBlockWithNotes)->Arg (8)->Arg (64);

void BM_BridgeHostParamValues (benchmark::State& state)
{
    Rig rig;
    EventList first, second;

    for (int i = 0; i < 23; ++i)
    {
        const auto id = static_cast<clap_id> (("p" + juce::String (i)).hashCode());
        first.paramValue (0, id, 0.25);
        second.paramValue (0, id, 0.75);
    }

    bool flip = false;

    for (auto _ : state)
    {
        rig.call.in_events = (flip = ! flip) ? first.clapEvents() : second.clapEvents();
        benchmark::DoNotOptimize (rig.plugin->process (rig.plugin, &rig.call));
    }

    state.SetItemsProcessed (state.iterations() * 23);
}
BENCHMARK (BM_BridgeHostParamValues);

void BM_BridgeQueueToHost (benchmark::State& state)
{
    Rig rig;
    OutputEvents refusing (0);
    rig.call.out_events = refusing.clapEvents();
    auto* parameter = rig.processor->getParameters()[0];

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i)
            parameter->setValueNotifyingHost ((i % 2) == 0 ? 0.25f : 0.75f);
        state.ResumeTiming();

        benchmark::DoNotOptimize (rig.plugin->process (rig.plugin, &rig.call));
    }

    state.SetItemsProcessed (state.iterations() * 64);
}
BENCHMARK (BM_BridgeQueueToHost);

void BM_ParamChangeQueuedForHost (benchmark::State& state)
{
    Rig rig;
    OutputEvents refusing (0);
    rig.call.out_events = refusing.clapEvents();
    auto* parameter = rig.processor->getParameters()[0];
    int n = 0;

    for (auto _ : state)
    {
        parameter->setValueNotifyingHost ((++n % 2) == 0 ? 0.25f : 0.75f);

        if (n % 32768 == 0)
        {
            state.PauseTiming();
            rig.plugin->process (rig.plugin, &rig.call);
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_ParamChangeQueuedForHost);

} // namespace
