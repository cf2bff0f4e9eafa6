#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The editor's look: ink, cream and gold colours on JUCE's stock controls, Inter for combo boxes
// and menus, and the knob drawing.
class SantoorLook : public juce::LookAndFeel_V4
{
public:
    // Where a knob's parts lie in a rotary area, in the area's coordinates.
    struct KnobGeometry
    {
        juce::Rectangle<float> bounds;     // the area less a 2-unit margin
        float size = 0;                    // the shorter side of bounds
        juce::Point<float> centre;
        float arcRadius = 0;
        float valueAngle = 0;              // the pointer's angle, clockwise from 12 o'clock
        float lineWidth = 0;               // the value arc; the track is 0.6 of it
        float trackWidth = 0;
        float tickRadius = 0;
        float tickDiameter = 0;
        float knobRadius = 0;
        juce::Rectangle<float> knobBox;
        juce::Rectangle<float> shadowBox;
        juce::Rectangle<float> capBox;
        juce::Line<float> pointer;
        float pointerWidth = 0;
    };

    static KnobGeometry knobGeometry (int x, int y, int width, int height,
                                      float sliderPos, float rotaryStartAngle, float rotaryEndAngle);

    SantoorLook();
    ~SantoorLook() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
};
} // namespace velmora
