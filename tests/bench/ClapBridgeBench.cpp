// What the CLAP bridge adds to a block: event conversion, host values delivered to parameters, the
// queue of parameter events to the host, around a processor that renders nothing.
#include "../clap/PlainProcessor.h"
#include "PluginCreation.h"
#include "PluginDescriptor.h"

#include "Events.h"
#include "PluginInstance.h"
#include "TestHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
using namespace velmora::testhost;

// A processor with 23 plain parameters, p0 to p22, each 0 to 1 with default 0.5, whose blocks
// render silence and whose state is whatever stateBytes holds.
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
        // Reading the event count keeps the MIDI the bridge converted from being optimised away.
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
    using AudioProcessor::processBlock;

    // A state of any size, taken and given back as bytes.
    void getStateInformation (juce::MemoryBlock& destination) override { destination.append (stateBytes.data(), stateBytes.size()); }
    // Reads size bytes from both the incoming data and stateBytes, so size must not exceed
    // stateBytes.size(); the state-load benchmark feeds stateBytes back to itself, so the two
    // always match.
    void setStateInformation (const void* data, int size) override { benchmark::DoNotOptimize (std::memcmp (data, stateBytes.data(), static_cast<size_t> (size))); }

    std::vector<uint8_t> stateBytes;
};

// Set by makeSilent so that Rig can reach the processor the bridge builds; it holds only the
// latest one.
SilentProcessor* lastProcessor = nullptr;

std::unique_ptr<juce::AudioProcessor> makeSilent (const juce::File&)
{
    auto processor = std::make_unique<SilentProcessor>();
    // Taken before ownership passes to the caller, which would otherwise leave no way back to the
    // concrete type.
    lastProcessor = processor.get();
    return processor;
}

// One instance, active and processing, driven on the benchmark's own thread.
struct Rig
{
    // The lifecycle runs in the order CLAP requires: init, activate at 48 kHz for blocks of 1 to
    // 512 frames, then start processing. The destructor undoes these steps in reverse.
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
    // Declared last because members are built in declaration order, so output, in and out already
    // exist when the call is built to point at them.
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

    // Events are spread evenly over the 512-frame block. With 8 notes they fall at frames 0, 64,
    // …, 448, with note-ons on keys 43 to 50 and note-offs 22 steps further round the same 44-key
    // range, on keys 65 to 72.
    for (uint32_t i = 0; i < notes; ++i)
    {
        rig.in.noteOn (i * 512 / notes, static_cast<int16_t> (43 + i % 44), 0.8);
        rig.in.noteOff (i * 512 / notes, static_cast<int16_t> (43 + (i + 22) % 44), 0.0);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.plugin->process (rig.plugin, &rig.call));

    // Each note puts two events into the block: one note-on and one note-off.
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
        // Alternating between the two lists moves every parameter from 0.25 to 0.75 and back on
        // each block. Sending one list every time would only deliver values the parameters already
        // hold.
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
        // The 64 alternating changes are made with timing paused, so only the block that carries
        // them toward the host is measured.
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

        // Every 32768 changes, an untimed block takes out what has been queued, so the timed loop
        // measures the queueing call alone.
        if (n % 32768 == 0)
        {
            state.PauseTiming();
            rig.plugin->process (rig.plugin, &rig.call);
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_ParamChangeQueuedForHost);

// The bridge's part of a state save and load: the processor's bytes handed to the host's stream in
// one piece, and collected from a stream read in 4096-byte chunks. The instrument's state is about
// a kilobyte.
void BM_BridgeStateSave (benchmark::State& state)
{
    Rig rig;
    // The state is range(0) bytes, all 'v': 1024 bytes is close to the instrument's own state, and
    // 65536 bytes is a much larger one.
    rig.processor->stateBytes.assign (static_cast<size_t> (state.range (0)), 'v');
    const auto* ext = static_cast<const clap_plugin_state*> (rig.plugin->get_extension (rig.plugin, CLAP_EXT_STATE));

    for (auto _ : state)
    {
        MemoryOStream stream;
        benchmark::DoNotOptimize (ext->save (rig.plugin, stream.clapStream()));
    }

    state.SetBytesProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_BridgeStateSave)->Arg (1024)->Arg (65536);

void BM_BridgeStateLoad (benchmark::State& state)
{
    Rig rig;
    rig.processor->stateBytes.assign (static_cast<size_t> (state.range (0)), 'v');
    const auto* ext = static_cast<const clap_plugin_state*> (rig.plugin->get_extension (rig.plugin, CLAP_EXT_STATE));

    for (auto _ : state)
    {
        // Each load reads stateBytes back in 4096-byte chunks: 16 reads for 65536 bytes and a
        // single read for 1024. The processor then compares the bytes against the same vector.
        MemoryIStream stream (rig.processor->stateBytes, StreamBehaviour::inChunksOf (4096));
        benchmark::DoNotOptimize (ext->load (rig.plugin, stream.clapStream()));
    }

    state.SetBytesProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_BridgeStateLoad)->Arg (1024)->Arg (65536);

// A note-name count asks the processor about every key on every channel.
void BM_BridgeNoteNameCount (benchmark::State& state)
{
    Rig rig;
    const auto* ext = static_cast<const clap_plugin_note_name*> (rig.plugin->get_extension (rig.plugin, CLAP_EXT_NOTE_NAME));

    for (auto _ : state)
        benchmark::DoNotOptimize (ext->count (rig.plugin));
}
BENCHMARK (BM_BridgeNoteNameCount);

void BM_BridgeTailGet (benchmark::State& state)
{
    Rig rig;
    // Measures a single tail-length query through the bridge's tail extension.
    const auto* ext = static_cast<const clap_plugin_tail*> (rig.plugin->get_extension (rig.plugin, CLAP_EXT_TAIL));

    for (auto _ : state)
        benchmark::DoNotOptimize (ext->get (rig.plugin));
}
BENCHMARK (BM_BridgeTailGet);

} // namespace
