/*
 * Ties sliders and combo boxes to a juce::RangedAudioParameter in both directions. A
 * ParameterFollower listens to the parameter: on the message thread it shows a change at once, and
 * on other threads it stores the value for the ControlPoller, a 30 Hz timer, to show later.
 * Control changes go to the parameter through the follower, which drops them while it is showing a
 * value, so displaying a parameter never writes it back to the host. Every follower must leave its
 * poller before the poller is destroyed.
 */
#include "ControlAttachment.h"

#include <algorithm>

namespace velmora
{

namespace
{
// At 30 polls a second, a change made off the message thread shows up to about 33 ms late.
constexpr int pollsPerSecond = 30;

// The parameter's range with the ends the slider gives (it keeps them; a slider may move them).
struct RangeBetween
{
    juce::NormalisableRange<float> range;

    // The slider's range calls with its own ends; they are copied into the parameter's range so
    // its conversions work between them.
    juce::NormalisableRange<float>& operator() (double start, double end)
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return range;
    }
};

// The slider's range is the parameter's, its conversions and snapping included.
juce::NormalisableRange<double> sliderRange (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    RangeBetween between { range };

    // Each lambda holds its own copy of RangeBetween, which is why they are mutable.
    juce::NormalisableRange<double> result (
        static_cast<double> (range.start), static_cast<double> (range.end),
        [between] (double start, double end, double proportion) mutable
        { return static_cast<double> (between (start, end).convertFrom0to1 (static_cast<float> (proportion))); },
        [between] (double start, double end, double value) mutable
        { return static_cast<double> (between (start, end).convertTo0to1 (static_cast<float> (value))); },
        [between] (double start, double end, double value) mutable
        { return static_cast<double> (between (start, end).snapToLegalValue (static_cast<float> (value))); });
    // Interval, skew and symmetric skew are copied as well, so the slider's own use of them
    // matches the parameter.
    result.interval = static_cast<double> (range.interval);
    result.skew = static_cast<double> (range.skew);
    result.symmetricSkew = range.symmetricSkew;
    return result;
}
} // namespace

//==================================================================================================
ControlPoller::ControlPoller()
{
    startTimerHz (pollsPerSecond);
}

ControlPoller::~ControlPoller()
{
    stopTimer();
    jassert (followers.empty());
}

void ControlPoller::add (ParameterFollower& follower)
{
    followers.push_back (&follower);
}

void ControlPoller::remove (ParameterFollower& follower)
{
    // Erase-remove drops every pointer to the follower, so one added twice is removed fully.
    followers.erase (std::remove (followers.begin(), followers.end(), &follower), followers.end());
}

void ControlPoller::timerCallback()
{
    // followers holds raw pointers, so each follower must remove itself before it is destroyed, as
    // its destructor does.
    for (auto* follower : followers)
        follower->showUnshownValue();
}

//==================================================================================================
ParameterFollower::ParameterFollower (juce::RangedAudioParameter& p, ControlPoller& controlPoller, std::function<void (float)> show)
    : parameter (p), poller (controlPoller), showValue (std::move (show))
{
    parameter.addListener (this);
    poller.add (*this);
}

ParameterFollower::~ParameterFollower()
{
    poller.remove (*this);
    parameter.removeListener (this);
}

void ParameterFollower::show (float plainValue)
{
    // While showing is set, a control's synchronous change callback reaches setInGesture or
    // setAsCompleteGesture, which then return at once.
    const juce::ScopedValueSetter<bool> showingNow (showing, true);
    showValue (plainValue);
}

void ParameterFollower::showCurrentValue()
{
    unshown = false;
    show (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterFollower::parameterValueChanged (int, float normalisedValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        unshown = false;
        show (parameter.convertFrom0to1 (normalisedValue));
        return;
    }

    // Any thread but the message thread: two atomic stores, nothing posted.
    latest = normalisedValue;
    // latest is stored before unshown, so a poll that sees the flag reads this value or a newer
    // one; several changes between polls show only the last.
    unshown = true;
}

void ParameterFollower::showUnshownValue()
{
    // exchange reads and clears the flag in one step, so a value stored after it raises the flag
    // again for the next poll.
    if (unshown.exchange (false))
        show (parameter.convertFrom0to1 (latest.load()));
}

bool ParameterFollower::holds (float normalisedValue) const
{
    return juce::approximatelyEqual (parameter.getValue(), normalisedValue);
}

void ParameterFollower::setAsCompleteGesture (float plainValue)
{
    if (showing)
        return;

    const auto normalised = parameter.convertTo0to1 (plainValue);

    // Re-selecting the value the parameter already holds sends no gesture.
    if (holds (normalised))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterFollower::setInGesture (float plainValue)
{
    if (showing)
        return;

    const auto normalised = parameter.convertTo0to1 (plainValue);

    // No gesture is opened here; during a drag, sliderDragStarted and sliderDragEnded bracket
    // these changes.
    if (! holds (normalised))
        parameter.setValueNotifyingHost (normalised);
}

void ParameterFollower::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterFollower::endGesture()
{
    parameter.endChangeGesture();
}

//==================================================================================================
SliderControlAttachment::SliderControlAttachment (juce::RangedAudioParameter& parameter, juce::Slider& s, ControlPoller& poller)
    : slider (s), follower (parameter, poller, [this] (float value) { show (value); })
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return static_cast<double> (parameter.convertFrom0to1 (parameter.getValueForText (text))); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));
    slider.setNormalisableRange (sliderRange (parameter));

    // The current value is shown before the listener is added, and valueChanged runs even when
    // setValue found nothing to change.
    follower.showCurrentValue();
    slider.valueChanged();
    slider.addListener (this);
}

SliderControlAttachment::~SliderControlAttachment()
{
    slider.removeListener (this);
}

void SliderControlAttachment::show (float plainValue)
{
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderControlAttachment::sliderValueChanged (juce::Slider*)
{
    follower.setInGesture (static_cast<float> (slider.getValue()));
}

void SliderControlAttachment::sliderDragStarted (juce::Slider*)
{
    follower.beginGesture();
}

void SliderControlAttachment::sliderDragEnded (juce::Slider*)
{
    follower.endGesture();
}

//==================================================================================================
ComboControlAttachment::ComboControlAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& c, ControlPoller& poller)
    : combo (c), follower (parameter, poller, [this] (float value) { show (value); })
{
    follower.showCurrentValue();
    combo.addListener (this);
}

ComboControlAttachment::~ComboControlAttachment()
{
    combo.removeListener (this);
}

void ComboControlAttachment::show (float plainValue)
{
    const auto proportion = follower.parameter.convertTo0to1 (plainValue);
    // With 3 items, proportion 0.5 gives index round(0.5 × 2) = 1.
    const auto index = juce::roundToInt (proportion * static_cast<float> (combo.getNumItems() - 1));

    if (index == combo.getSelectedItemIndex())
        return;

    combo.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboControlAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto items = combo.getNumItems();
    // Index 2 of 5 items gives 2 / 4 = 0.5; with one item or none the proportion is 0.
    const auto proportion = items > 1 ? static_cast<float> (combo.getSelectedItemIndex()) / static_cast<float> (items - 1) : 0.0f;
    follower.setAsCompleteGesture (follower.parameter.convertFrom0to1 (proportion));
}

} // namespace velmora
