// Ties an editor control to its parameter the way JUCE's slider and combo-box attachments do: the
// control takes the parameter's range, texts and value, and writes its changes back inside
// gestures. One thing differs: a change that the parameter reports off the message thread (host
// automation, delivered on the audio thread) is not posted to JUCE's message queue, which takes a
// lock and may allocate there; the control picks it up on the message thread, where one timer for
// all the editor's controls looks for it thirty times a second.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace velmora
{
class ParameterFollower;

// The message thread's look, thirty times a second, for the values that parameters reported off
// it; one for all the controls of an editor, which it must outlive.
class ControlPoller final : private juce::Timer
{
public:
    ControlPoller();
    ~ControlPoller() override;

    ControlPoller (const ControlPoller&) = delete;
    ControlPoller& operator= (const ControlPoller&) = delete;

    void add (ParameterFollower&);
    void remove (ParameterFollower&);

private:
    void timerCallback() override;

    std::vector<ParameterFollower*> followers;
};

// Follows one parameter for one control.
class ParameterFollower final : private juce::AudioProcessorParameter::Listener
{
public:
    // showValue gets the parameter's plain value, on the message thread.
    ParameterFollower (juce::RangedAudioParameter& parameter, ControlPoller& poller, std::function<void (float)> showValue);
    ~ParameterFollower() override;

    ParameterFollower (const ParameterFollower&) = delete;
    ParameterFollower& operator= (const ParameterFollower&) = delete;

    // Shows the parameter's current value now.
    void showCurrentValue();

    // Shows the value last reported off the message thread, if it is not shown yet.
    void showUnshownValue();

    // Writes a plain value to the parameter unless it holds it already: alone in a gesture of its
    // own, or as part of the gesture that is open. Nothing is written while the control is being
    // set to the parameter's value (its change is the parameter's own, coming back).
    void setAsCompleteGesture (float plainValue);
    void setInGesture (float plainValue);
    void beginGesture();
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float normalisedValue) override;
    void parameterGestureChanged (int, bool) override {}
    bool holds (float normalisedValue) const;
    void show (float plainValue);

    ControlPoller& poller;
    std::function<void (float)> showValue;
    bool showing = false; // the control is being set to the parameter's value
    std::atomic<float> latest { 0.0f };
    std::atomic<bool> unshown { false };
};

class SliderControlAttachment final : private juce::Slider::Listener
{
public:
    SliderControlAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, ControlPoller& poller);
    ~SliderControlAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void show (float plainValue);

    juce::Slider& slider;
    ParameterFollower follower;
};

class ComboControlAttachment final : private juce::ComboBox::Listener
{
public:
    ComboControlAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& combo, ControlPoller& poller);
    ~ComboControlAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void show (float plainValue);

    juce::ComboBox& combo;
    ParameterFollower follower;
};

} // namespace velmora
