// The processor's share of a block: the parameter snapshot, the keyboard queue and processBlock
// as a host calls it.
#include "VelmoraSantoorProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI gui;
    velmora::VelmoraSantoorProcessor processor { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                     .getChildFile ("velmora-bench-no-such-folder") };
};

void snapshotEngineParams (benchmark::State& state)
{
    Instance instance;
    for (auto _ : state)
        benchmark::DoNotOptimize (instance.processor.snapshotEngineParams());
}
BENCHMARK (snapshotEngineParams);

// A block at 48 kHz with a four-note chord ringing and the pedal down; the chord is struck
// again every second of audio so that the strings keep sounding.
void processBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    Instance instance;
    auto& processor = instance.processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer chord, none;
    for (int note : { 55, 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
    chord.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    const int blocksPerSecond = 48000 / blockSize;
    int block = 0;
    for (auto _ : state)
    {
        processor.processBlock (buffer, block++ % blocksPerSecond == 0 ? chord : none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / 48000.0,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (processBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

void stateSaveAndLoad (benchmark::State& state)
{
    Instance instance;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        instance.processor.getStateInformation (blob);
        instance.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }
}
BENCHMARK (stateSaveAndLoad)->Unit (benchmark::kMicrosecond);
} // namespace
