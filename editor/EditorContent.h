#pragma once

#include "ControlAttachment.h"
#include "SantoorLook.h"
#include "SettingsPage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmora
{
class VelmoraSantoorProcessor;

// The whole user interface, laid out and drawn in the 1000 x 760 design space: header with title,
// preset stepper and gear, the artwork, the four main knobs and the settings overlay.
class EditorContent : public juce::Component
{
public:
    // One main knob with the words drawn at either end of its travel.
    struct Knob
    {
        juce::Slider slider;
        std::unique_ptr<SliderControlAttachment> attachment;
        juce::String name;
        juce::String leftCaption;
        juce::String rightCaption;
    };

    explicit EditorContent (VelmoraSantoorProcessor&);
    ~EditorContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the current preset's name, " *" marking a change since it was applied.
    void refreshPresetLabel();

    const std::vector<std::unique_ptr<Knob>>& getKnobs() const noexcept { return knobs; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    juce::Label& getPresetLabel() noexcept { return presetLabel; }
    SettingsPage& getSettingsPage() noexcept { return settingsPage; }
    const juce::Image& getBackground() const noexcept { return background; }

private:
    void paintGear (juce::Graphics&);
    void paintKnobTexts (juce::Graphics&);

    VelmoraSantoorProcessor& santoor;
    ControlPoller poller;
    SantoorLook look;
    juce::Image background;
    std::vector<std::unique_ptr<Knob>> knobs;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton settingsButton;
    juce::Label presetLabel;
    SettingsPage settingsPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
} // namespace velmora
