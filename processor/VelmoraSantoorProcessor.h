#pragma once

#include "CheckedStateLoad.h"
#include "EngineParams.h"
#include "KeyboardNote.h"
#include "Parameters.h"
#include "Preset.h"
#include "PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora
{
class SantoorEngine;

// The instrument as a JUCE audio processor: parameters, presets, host state, the keyboard note
// queue and the sound engine.
class VelmoraSantoorProcessor final : public juce::AudioProcessor,
                                      public CheckedStateLoad,
                                      public juce::AudioProcessorValueTreeState::Listener,
                                      public juce::AsyncUpdater
{
public:
    explicit VelmoraSantoorProcessor (juce::File dataFolder);
    ~VelmoraSantoorProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The load behind setStateInformation, which also tells whether the blob was taken: false for
    // one it refuses (too short, another magic, no length, no XML, another root), which changes nothing.
    bool applyState (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    // The current parameter values in plain units, choices as item indices. Lock- and allocation-free.
    EngineParams snapshotEngineParams() const;

    // Queues a note from the on-screen keyboard (message thread); velocity 0 releases it.
    // At most 63 notes wait; a note that finds the queue full is dropped.
    void queueKeyboardNote (int note, float velocity);
    int getNumQueuedKeyboardNotes() const noexcept { return keyboardFifo.getNumReady(); }
    // The waiting note at a position (0 the oldest), read on the message thread without taking
    // it; a position outside the waiting notes gives a zero note.
    KeyboardNote getQueuedKeyboardNote (int position) const noexcept;

    // Applies the preset delta steps away from the current one, over factory then user presets.
    void stepPreset (int delta);

    // Sets every parameter from the preset (unnamed ones to their defaults), each inside its
    // own gesture, then makes it the current preset with the modified flag clear.
    void applyPreset (const Preset& preset);

    const PresetLibrary& getPresetLibrary() const noexcept { return library; }

    std::function<void()> onPresetChanged;
    juce::AudioProcessorValueTreeState apvts;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    PresetLibrary library;

public:
    std::atomic<float> uiScale { 0.8f };

private:
    juce::AbstractFifo keyboardFifo { 64 };
    std::array<KeyboardNote, 64> keyboardNotes {};

public:
    std::string currentPresetKey;
    std::atomic<bool> presetDirty { false };

private:
    std::atomic<bool> loadingPreset { false };

    // Position in the combined factory-then-user list of the preset applied last, or -1 when the
    // current key came from a restored host state (or no preset was applied). Keys can repeat,
    // so stepping goes by this position whenever it is known.
    int currentPresetIndex = -1;

    std::unique_ptr<SantoorEngine> engine;

    // Set whenever a parameter's plain value changes; a block that renders takes a new snapshot for
    // the engine only then, and clears it.
    std::atomic<bool> parametersMoved { true };

    // A first change made off the message thread (host automation on the audio thread) may not
    // post to JUCE's message queue, which locks and allocates; it leaves this flag for a timer on
    // the message thread, which then tells the editor.
    std::atomic<bool> presetChangeUntold { false };

    struct UntoldChangePoll final : juce::Timer
    {
        explicit UntoldChangePoll (VelmoraSantoorProcessor& p) : owner (p) {}
        void timerCallback() override;
        VelmoraSantoorProcessor& owner;
    };

    // Parameters and their plain values in parameter order, looked up once at construction.
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    std::array<std::atomic<float>*, numParameters> rawValues {};

    // Last: it stops before anything it reads goes.
    UntoldChangePoll untoldChangePoll { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraSantoorProcessor)
};
} // namespace velmora
