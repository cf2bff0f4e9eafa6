#pragma once

#include "ControlAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace velmora
{
class VelmoraSantoorProcessor;

// The overlay with the tuning choices, the fifteen remaining knobs and an on-screen keyboard that
// plays the instrument through the processor's keyboard note queue.
class SettingsPage : public juce::Component,
                     public juce::MidiKeyboardState::Listener
{
public:
    static constexpr int lowestNote = 43;
    static constexpr int highestNote = 86;

    struct ComboRow
    {
        juce::ComboBox combo;
        juce::Label label;
        std::unique_ptr<ComboControlAttachment> attachment;
    };

    struct SliderRow
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<SliderControlAttachment> attachment;
    };

    // The page's controls are polled by `poller`, which must outlive the page.
    SettingsPage (VelmoraSantoorProcessor&, ControlPoller& poller);
    ~SettingsPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The keyboard's notes go to the processor; a release is queued with velocity 0.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    const std::vector<std::unique_ptr<SliderRow>>& getSliderRows() const noexcept { return sliderRows; }
    const std::vector<std::unique_ptr<ComboRow>>& getComboRows() const noexcept { return comboRows; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }

private:
    VelmoraSantoorProcessor& santoor;
    std::vector<std::unique_ptr<SliderRow>> sliderRows;
    std::vector<std::unique_ptr<ComboRow>> comboRows;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};
} // namespace velmora
