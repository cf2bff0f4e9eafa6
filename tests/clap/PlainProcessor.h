// A JUCE processor with one stereo output and the answers of an instrument without programs, state
// or editor; test processors add what they need.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{

class PlainProcessor : public juce::AudioProcessor
{
public:
    PlainProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}
    explicit PlainProcessor (const BusesProperties& buses) : AudioProcessor (buses) {}

    const juce::String getName() const override { return "Plain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace velmora::test
