/*
 * Gives JUCE's stock controls the editor's palette and Inter fonts, and draws the rotary knob.
 * knobGeometry turns the area and slider position into sizes and points, all scaled from the
 * area's shorter side, and drawRotarySlider paints from them. Because knobGeometry is static, the
 * geometry can be computed without a Graphics context.
 */
#include "SantoorLook.h"

#include "EditorDesign.h"
#include "Faces.h"

#include <cmath>

namespace velmora
{
namespace
{
// Eleven ticks mark the travel in tenths, both ends included.
constexpr int numTicks = 11;

// Angles run clockwise from 12 o'clock, as addCentredArc takes them, so ticks and pointer line up
// with the arcs.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}
} // namespace

SantoorLook::SantoorLook()
{
    using namespace palette;
    // Fully transparent; used to hide outlines and button fills.
    const juce::Colour none (0x00000000u);
    setColour (juce::Slider::rotarySliderFillColourId, gold);
    setColour (juce::Slider::textBoxTextColourId, cream);
    setColour (juce::Slider::textBoxOutlineColourId, none);
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xff362d28u));
    setColour (juce::BubbleComponent::outlineColourId, gold.withAlpha (juce::uint8 { 0x80 }));
    setColour (juce::Label::textColourId, taupe);
    setColour (juce::Label::outlineColourId, none);
    setColour (juce::TextEditor::outlineColourId, none);
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, cream);
    setColour (juce::ComboBox::outlineColourId, gold.withAlpha (juce::uint8 { 0x59 }));
    setColour (juce::ComboBox::arrowColourId, gold);
    setColour (juce::ComboBox::focusedOutlineColourId, gold);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, cream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, gold.withAlpha (juce::uint8 { 0x59 }));
    setColour (juce::TextButton::buttonColourId, none);
    setColour (juce::TextButton::buttonOnColourId, none);
    setColour (juce::TextButton::textColourOffId, cream);
    setColour (juce::TextButton::textColourOnId, gold);
}

SantoorLook::~SantoorLook() = default;

SantoorLook::KnobGeometry SantoorLook::knobGeometry (int x, int y, int width, int height,
                                                     float sliderPos, float start, float end)
{
    KnobGeometry k;
    k.bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (2.0f);
    k.size = juce::jmin (k.bounds.getWidth(), k.bounds.getHeight());
    k.centre = k.bounds.getCentre();
    k.arcRadius = 0.44f * k.size;
    // sliderPos is the value's proportion of the travel, 0 at start and 1 at end.
    k.valueAngle = start + sliderPos * (end - start);
    k.lineWidth = juce::jmax (0.03f * k.size, 2.0f);
    k.trackWidth = 0.6f * k.lineWidth;
    k.tickRadius = k.arcRadius + 1.9f * k.lineWidth;
    k.tickDiameter = 0.55f * k.lineWidth;

    const auto knob = 0.33f * k.size;
    k.knobRadius = knob;
    k.knobBox = { k.centre.x - knob, k.centre.y - knob, 2.0f * knob, 2.0f * knob };
    // The shadow is slightly larger than the body and dropped by 0.03 of the size, so it shows
    // below the body's lower edge.
    k.shadowBox = k.knobBox.expanded (0.02f * k.size).translated (0.0f, 0.03f * k.size);
    k.capBox = k.knobBox.reduced (0.12f * knob);
    // The pointer runs from 0.25 to 0.82 of the body radius along the value angle, leaving the
    // centre clear.
    k.pointer = { onCircle (k.centre, 0.25f * knob, k.valueAngle), onCircle (k.centre, 0.82f * knob, k.valueAngle) };
    k.pointerWidth = juce::jmax (0.018f * k.size, 1.5f);
    return k;
}

void SantoorLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float start, float end, juce::Slider&)
{
    const auto k = knobGeometry (x, y, width, height, sliderPos, start, end);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    // Back to front: grey track over the full travel, gold arc up to the value, ticks, shadow,
    // body, cap with its faint rim, and the pointer last so nothing covers it.
    g.setColour (juce::Colour (0xff5b5450));
    g.strokePath (arc (k.centre, k.arcRadius, start, end), juce::PathStrokeType (k.trackWidth, joint, cap));

    g.setColour (palette::gold);
    g.strokePath (arc (k.centre, k.arcRadius, start, k.valueAngle), juce::PathStrokeType (k.lineWidth, joint, cap));

    g.setColour (palette::taupe.withAlpha (juce::uint8 { 0x73 }));
    for (int i = 0; i < numTicks; ++i)
    {
        // i / 10 of the travel, so i = 0 and i = 10 fall exactly on start and end.
        const auto a = static_cast<float> (i) * (end - start) / 10.0f + start;
        const auto p = onCircle (k.centre, k.tickRadius, a);
        g.fillEllipse (juce::Rectangle<float> (k.tickDiameter, k.tickDiameter).withCentre (p));
    }

    g.setColour (juce::Colour (0x8c000000));
    g.fillEllipse (k.shadowBox);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a4a3a), k.knobBox.getTopLeft(),
                                             juce::Colour (0xff120d0a), k.knobBox.getBottomRight(), false));
    g.fillEllipse (k.knobBox);

    // Radial gradient from the cap's centre out to its box's corner, with an extra stop at 0.6.
    juce::ColourGradient capFill (juce::Colour (0xff3a2f26), k.capBox.getCentre(),
                                  palette::shadow, k.capBox.getBottomRight(), true);
    capFill.addColour (0.6, juce::Colour (0xff261e18));
    g.setGradientFill (capFill);
    g.fillEllipse (k.capBox);

    g.setColour (juce::Colour (0x0fffffff));
    g.drawEllipse (k.capBox, 1.0f);

    g.setColour (palette::cream);
    g.drawLine (k.pointer, k.pointerWidth);
}

juce::Font SantoorLook::getPopupMenuFont()
{
    return makeFont (14.0f, gui::Faces::regular);
}

juce::Font SantoorLook::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (14.0f, gui::Faces::regular);
}
} // namespace velmora
