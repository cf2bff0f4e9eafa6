// A small JUCE processor that records what the bridge hands it: blocks, MIDI with positions, play
// head answers, preparation and resets. Its parameters cover the kinds the bridge maps: float,
// choice, boolean, and parameters inside nested groups.
#pragma once

#include "PlainProcessor.h"

#include <functional>
#include <vector>

namespace velmora::test
{

struct RecordedMidi
{
    int position = 0;
    std::vector<uint8_t> bytes;
};

struct RecordedBlock
{
    int numSamples = 0;
    int numChannels = 0;
    std::vector<RecordedMidi> midi;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    float gainValue = 0.0f;
    const float* channel0 = nullptr;
};

class FakeProcessor final : public PlainProcessor
{
public:
    FakeProcessor()
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
                                                            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                                                [] (float v, int) { return juce::String (v, 1) + " dB"; })));
        const juce::StringArray modes { "Soft", "Hard", juce::String::fromUTF8 ("\xc3\x9c" "n\xc3\xaf" "code") };
        addParameter (mode = new juce::AudioParameterChoice (
                          juce::ParameterID { "mode", 1 }, "Mode", modes, 0,
                          juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                              [modes] (const juce::String& text) { return juce::jmax (0, modes.indexOf (text, true)); })));
        addParameter (toggle = new juce::AudioParameterBool (juce::ParameterID { "toggle", 1 }, "Toggle", false));

        auto reverb = std::make_unique<juce::AudioProcessorParameterGroup> ("reverb", "Reverb", "|");
        reverb->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "size", 1 }, "Size",
                                                                       juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
        auto effects = std::make_unique<juce::AudioProcessorParameterGroup> ("fx", "Effects", "|");
        effects->addChild (std::move (reverb));
        addParameterGroup (std::move (effects));
    }

    const juce::String getName() const override { return "Fake"; }

    void prepareToPlay (double rate, int maximumBlock) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlock = maximumBlock;

        if (onPrepare)
            onPrepare();
    }

    void releaseResources() override
    {
        ++releaseCount;

        if (onRelease)
            onRelease();
    }
    void reset() override { ++resetCount; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (onBlock)
            onBlock (buffer);

        RecordedBlock block;
        block.numSamples = buffer.getNumSamples();
        block.numChannels = buffer.getNumChannels();
        block.gainValue = gain->get();
        block.channel0 = block.numChannels > 0 ? buffer.getReadPointer (0) : nullptr;

        for (const auto metadata : midi)
        {
            const auto* data = metadata.data;
            block.midi.push_back ({ metadata.samplePosition, std::vector<uint8_t> (data, data + metadata.numBytes) });
        }

        if (auto* head = getPlayHead())
            block.position = head->getPosition();

        // Every sample of channel c becomes c + 1, so the host can see where the audio went.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), static_cast<float> (c + 1), buffer.getNumSamples());

        blocks.push_back (std::move (block));

        if (onBlockDone)
            onBlockDone();
    }

    using AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet().isDisabled() && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterBool* toggle = nullptr;

    std::vector<RecordedBlock> blocks;
    int prepareCount = 0;
    int releaseCount = 0;
    int resetCount = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::function<void()> onPrepare;
    std::function<void()> onRelease;
    std::function<void (juce::AudioBuffer<float>&)> onBlock;
    std::function<void()> onBlockDone;
};

} // namespace velmora::test
