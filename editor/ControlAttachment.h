// Ties an editor control to its parameter the way JUCE's slider and combo-box attachments do: the
// control takes the parameter's range, texts and value, and writes its changes back inside
// gestures. One thing differs: a change that the parameter reports off the message thread (host
// automation, delivered on the audio thread) is not posted to JUCE's message queue, which takes a
// lock and may allocate there; the control picks it up on the message thread, where a timer looks
// for it thirty times a second.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace velmora
{

// Follows one parameter for one control.
class ParameterFollower final : private juce::AudioProcessorParameter::Listener,
                                private juce::Timer
{
public:
    // showValue gets the parameter's plain value, on the message thread.
    ParameterFollower (juce::RangedAudioParameter& parameter, std::function<void (float)> showValue);
    ~ParameterFollower() override;

    ParameterFollower (const ParameterFollower&) = delete;
    ParameterFollower& operator= (const ParameterFollower&) = delete;

    // Shows the parameter's current value now.
    void showCurrentValue();

    // Writes a plain value to the parameter unless it holds it already: alone in a gesture of its
    // own, or as part of the gesture that is open.
    void setAsCompleteGesture (float plainValue);
    void setInGesture (float plainValue);
    void beginGesture();
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float normalisedValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    bool holds (float normalisedValue) const;

    std::function<void (float)> showValue;
    std::atomic<float> latest { 0.0f };
    std::atomic<bool> unshown { false };
};

class SliderControlAttachment final : private juce::Slider::Listener
{
public:
    SliderControlAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderControlAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void show (float plainValue);

    juce::Slider& slider;
    bool showing = false; // the control is being set to the parameter's value
    ParameterFollower follower;
};

class ComboControlAttachment final : private juce::ComboBox::Listener
{
public:
    ComboControlAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& combo);
    ~ComboControlAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void show (float plainValue);

    juce::ComboBox& combo;
    bool showing = false; // the control is being set to the parameter's value
    ParameterFollower follower;
};

} // namespace velmora
