// A small JUCE processor that records what the bridge hands it: blocks, MIDI with positions, play
// head answers, preparation and resets, state loads and track properties. Its parameters cover the
// kinds the bridge maps: float, choice, boolean, and parameters inside nested groups; its state,
// tail and note names are whatever a test sets.
#pragma once

#include "PlainProcessor.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmora::test
{

// One MIDI message as the processor saw it.
struct RecordedMidi
{
    // Sample offset of the message within its block.
    int position = 0;
    // A copy of the message bytes, kept after the block ends.
    std::vector<uint8_t> bytes;
};

// What one processBlock call saw, stored in the order the calls arrive.
struct RecordedBlock
{
    int numSamples = 0;
    int numChannels = 0;
    std::vector<RecordedMidi> midi;
    // Left empty when no play head is set.
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    // The gain parameter read after onBlock has run, so a hook that changes the gain shows here.
    float gainValue = 0.0f;
    // Address of channel 0's samples in the buffer the bridge passed; by the time it is read, the
    // samples there have been overwritten with the value 1.
    const float* channel0 = nullptr;
};

class FakeProcessor final : public PlainProcessor
{
public:
    FakeProcessor()
    {
        // Gain spans -24 to 12 in steps of 0.1, defaults to 0, and shows one decimal with a dB
        // suffix, as in "-3.5 dB".
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
                                                            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                                                [] (float v, int) { return juce::String (v, 1) + " dB"; })));
        // The third choice name is given as explicit UTF-8 bytes, so a name outside ASCII reaches
        // the bridge.
        const juce::StringArray modes { "Soft", "Hard", juce::String::fromUTF8 ("\xc3\x9c" "n\xc3\xaf" "code") };
        // Text maps back to its index with indexOf ignoring case; unknown text gives -1, which
        // jmax raises to 0, so "Soft" is chosen.
        addParameter (mode = new juce::AudioParameterChoice (
                          juce::ParameterID { "mode", 1 }, "Mode", modes, 0,
                          juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                              [modes] (const juce::String& text) { return juce::jmax (0, modes.indexOf (text, true)); })));
        addParameter (toggle = new juce::AudioParameterBool (juce::ParameterID { "toggle", 1 }, "Toggle", false));

        // A size parameter sits two group levels deep, reverb inside fx, with "|" as the group
        // separator.
        auto reverb = std::make_unique<juce::AudioProcessorParameterGroup> ("reverb", "Reverb", "|");
        reverb->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "size", 1 }, "Size",
                                                                       juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
        auto effects = std::make_unique<juce::AudioProcessorParameterGroup> ("fx", "Effects", "|");
        effects->addChild (std::move (reverb));
        addParameterGroup (std::move (effects));
    }

    const juce::String getName() const override { return "Fake"; }

    // Counts and values are stored before onPrepare runs, so the hook sees this call's rate and
    // block size.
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

    // Order: onBlock, then recording, then overwriting every channel, then onBlockDone.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (onBlock)
            onBlock (buffer);

        RecordedBlock block;
        block.numSamples = buffer.getNumSamples();
        block.numChannels = buffer.getNumChannels();
        block.gainValue = gain->get();
        block.channel0 = block.numChannels > 0 ? buffer.getReadPointer (0) : nullptr;

        // Each MIDI event is copied with its sample position, so the bytes survive once the buffer
        // is reused.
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

    // Only a disabled main input with a stereo main output is accepted.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet().isDisabled() && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    // Appends the state bytes tests set, after onGetState has had a chance to change them.
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        if (onGetState)
            onGetState();

        destination.append (state.data(), state.size());
    }

    // Each load is copied in full and kept in call order; the bytes are never applied.
    void setStateInformation (const void* data, int size) override
    {
        if (onSetState)
            onSetState();

        const auto* bytes = static_cast<const uint8_t*> (data);
        loadedStates.emplace_back (bytes, bytes + size);
    }

    double getTailLengthSeconds() const override { return tailSeconds; }

    std::optional<juce::String> getNameForMidiNoteNumber (int note, int midiChannel) override
    {
        ++noteNameQueries;
        // Every query is counted, including those made when no namer is set, which answer nullopt.
        return noteNamer ? noteNamer (note, midiChannel) : std::nullopt;
    }

    // Each update is kept in call order.
    void updateTrackProperties (const TrackProperties& properties) override { trackProperties.push_back (properties); }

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

    std::vector<uint8_t> state;                     // what getStateInformation gives
    std::vector<std::vector<uint8_t>> loadedStates; // every setStateInformation, in order
    std::function<void()> onGetState;
    std::function<void()> onSetState;
    double tailSeconds = 0.0;
    std::function<std::optional<juce::String> (int note, int channel)> noteNamer;
    int noteNameQueries = 0;
    std::vector<TrackProperties> trackProperties;
};

} // namespace velmora::test
