// The editor's look-and-feel: its colours, its fonts and the knob drawing.
#include "SantoorLook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Default rotary travel: 1.2π is 216° and 2.8π is 504° (144° past a full turn), both clockwise
// from 12 o'clock, so the knob sweeps 288°.
constexpr float pi = 3.14159265358979323846f;
constexpr float defaultStart = 1.2f * pi;
constexpr float defaultEnd = 2.8f * pi;

// One colour check: the ID as named in JUCE, the number that name must have, and the ARGB the look
// sets for it.
struct ColourCase
{
    int id;
    int expectedIdValue;
    juce::uint32 argb;
};

TEST (SantoorLook, SetsTheTwentyColours)
{
    const ColourCase cases[] = {
        { juce::Slider::rotarySliderFillColourId, 0x1001311, 0xffd8a660 },
        { juce::Slider::textBoxTextColourId, 0x1001400, 0xffe9dcc8 },
        { juce::Slider::textBoxOutlineColourId, 0x1001700, 0x00000000 },
        { juce::BubbleComponent::backgroundColourId, 0x1000af0, 0xff362d28 },
        { juce::BubbleComponent::outlineColourId, 0x1000af1, 0x80d8a660 },
        { juce::Label::textColourId, 0x1000281, 0xff9c8a74 },
        { juce::Label::outlineColourId, 0x1000282, 0x00000000 },
        { juce::TextEditor::outlineColourId, 0x1000205, 0x00000000 },
        { juce::ComboBox::backgroundColourId, 0x1000b00, 0xff221913 },
        { juce::ComboBox::textColourId, 0x1000a00, 0xffe9dcc8 },
        { juce::ComboBox::outlineColourId, 0x1000c00, 0x59d8a660 },
        { juce::ComboBox::arrowColourId, 0x1000e00, 0xffd8a660 },
        { juce::ComboBox::focusedOutlineColourId, 0x1000f00, 0xffd8a660 },
        { juce::PopupMenu::backgroundColourId, 0x1000700, 0xff221913 },
        { juce::PopupMenu::textColourId, 0x1000600, 0xffe9dcc8 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x1000900, 0x59d8a660 },
        { juce::TextButton::buttonColourId, 0x1000100, 0x00000000 },
        { juce::TextButton::buttonOnColourId, 0x1000101, 0x00000000 },
        { juce::TextButton::textColourOffId, 0x1000102, 0xffe9dcc8 },
        { juce::TextButton::textColourOnId, 0x1000103, 0xffd8a660 },
    };

    velmora::SantoorLook look;
    juce::LookAndFeel_V4 stock;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (c.id, c.expectedIdValue);
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb);
    }

    // Everything else is the stock look's.
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), stock.findColour (juce::Slider::thumbColourId));
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId),
               stock.findColour (juce::ResizableWindow::backgroundColourId));
}

// All the lengths of a main knob: a 152 x 152 slider without a value box.
TEST (SantoorLook, MainKnobGeometry)
{
    const auto k = velmora::SantoorLook::knobGeometry (0, 0, 152, 152, 0.5f, defaultStart, defaultEnd);

    EXPECT_EQ (k.bounds, juce::Rectangle<float> (2.0f, 2.0f, 148.0f, 148.0f));
    EXPECT_FLOAT_EQ (k.size, 148.0f);
    EXPECT_EQ (k.centre, juce::Point<float> (76.0f, 76.0f));
    EXPECT_FLOAT_EQ (k.arcRadius, 65.12f);
    EXPECT_FLOAT_EQ (k.lineWidth, 4.44f);
    EXPECT_FLOAT_EQ (k.trackWidth, 2.664f);
    EXPECT_FLOAT_EQ (k.tickRadius, 73.556f);
    EXPECT_FLOAT_EQ (k.tickDiameter, 2.442f);
    EXPECT_FLOAT_EQ (k.knobRadius, 48.84f);
    EXPECT_FLOAT_EQ (k.knobBox.getWidth(), 2.0f * 48.84f);
    EXPECT_FLOAT_EQ (k.knobBox.getCentreX(), 76.0f);
    // The shadow grows the knob box by 0.02 × 148 = 2.96 on each side and drops by one line width,
    // 4.44.
    EXPECT_FLOAT_EQ (k.shadowBox.getX(), k.knobBox.getX() - 2.96f);
    EXPECT_FLOAT_EQ (k.shadowBox.getWidth(), k.knobBox.getWidth() + 2.0f * 2.96f);
    EXPECT_FLOAT_EQ (k.shadowBox.getY(), k.knobBox.getY() - 2.96f + 4.44f);
    // The cap is 1.76 knob radii wide, so it sits 0.12 × 48.84 = 5.8608 in from the knob box on
    // each side.
    EXPECT_FLOAT_EQ (k.capBox.getX() - k.knobBox.getX(), 5.8608f);
    EXPECT_FLOAT_EQ (k.capBox.getWidth(), 1.76f * 48.84f);
    // The pointer runs from 0.25 to 0.82 of the knob radius: 12.21 and 40.0488 from the centre.
    EXPECT_FLOAT_EQ (k.pointer.getStart().getDistanceFrom (k.centre), 12.21f);
    EXPECT_FLOAT_EQ (k.pointer.getEnd().getDistanceFrom (k.centre), 40.0488f);
    EXPECT_FLOAT_EQ (k.pointerWidth, 2.664f);
}

TEST (SantoorLook, SmallKnobKeepsMinimumLineWidths)
{
    // A settings knob area (93 x 84 less the value box) and a tiny one.
    const auto small = velmora::SantoorLook::knobGeometry (0, 0, 40, 30, 0.0f, defaultStart, defaultEnd);
    // 26 is the shorter side, 30, less 2 on each side; 0.03 × 26 = 0.78 and 0.018 × 26 = 0.468
    // would be thinner than the floors of 2 and 1.5 expected here.
    EXPECT_FLOAT_EQ (small.size, 26.0f);
    EXPECT_FLOAT_EQ (small.lineWidth, 2.0f);
    EXPECT_FLOAT_EQ (small.pointerWidth, 1.5f);

    const auto empty = velmora::SantoorLook::knobGeometry (10, 10, 3, 3, 0.0f, defaultStart, defaultEnd);
    // A 3 × 3 box less the inset would be negative, and size and cap come out as zero.
    EXPECT_FLOAT_EQ (empty.size, 0.0f);
    EXPECT_FLOAT_EQ (empty.capBox.getWidth(), 0.0f);
}

struct PointerCase
{
    float pos;
    float degreesClockwiseFromTop;
};

TEST (SantoorLook, PointerFollowsTheDefaultArc)
{
    // Position p maps to 216° + p × 288°: 0 gives 216°, 0.25 gives 288°, 0.5 gives 360° (straight
    // up) and 1 gives 504°, the same direction as 144°.
    const PointerCase cases[] = { { 0.0f, 216.0f }, { 0.5f, 360.0f }, { 1.0f, 144.0f }, { 0.25f, 288.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pos);
        const auto k = velmora::SantoorLook::knobGeometry (0, 0, 152, 152, c.pos, defaultStart, defaultEnd);
        const auto dir = k.pointer.getEnd() - k.centre;
        const auto expected = c.degreesClockwiseFromTop * pi / 180.0f;
        // With y growing downward, a clockwise angle θ from the top gives x = r sin θ and y = −r
        // cos θ.
        EXPECT_NEAR (dir.x, 40.0488f * std::sin (expected), 1.0e-3f);
        EXPECT_NEAR (dir.y, -40.0488f * std::cos (expected), 1.0e-3f);
    }
}

juce::Image renderKnob (float pos)
{
    velmora::SantoorLook look;
    juce::Slider slider;
    // A cleared software image, so pixels the look leaves undrawn stay transparent and can be read
    // back.
    juce::Image image (juce::Image::ARGB, 152, 152, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    look.drawRotarySlider (g, 0, 0, 152, 152, pos, defaultStart, defaultEnd, slider);
    return image;
}

// A pixel on the arc at the given angle (degrees clockwise from 12 o'clock).
juce::Colour arcPixel (const juce::Image& image, float degrees)
{
    const auto a = degrees * pi / 180.0f;
    // 76 is the main knob's centre and 65.12 its arc radius, so the sampled pixel lies on the
    // arc's centre line.
    return image.getPixelAt (juce::roundToInt (76.0f + 65.12f * std::sin (a)),
                             juce::roundToInt (76.0f - 65.12f * std::cos (a)));
}

TEST (SantoorLook, DrawsTheValueArcOverTheTrack)
{
    const juce::Colour gold (0xffd8a660), track (0xff5b5450);

    const auto low = renderKnob (0.0f);
    // At position 0 the value arc is empty, so 0° (360° into the sweep) and 90° (450°) show only
    // the track.
    EXPECT_EQ (arcPixel (low, 0.0f), track);
    EXPECT_EQ (arcPixel (low, 90.0f), track);

    const auto middle = renderKnob (0.5f);
    // Halfway the fill covers 216° to 360°, so 270° is gold while 90° is still track.
    EXPECT_EQ (arcPixel (middle, 270.0f), gold);
    EXPECT_EQ (arcPixel (middle, 90.0f), track);

    const auto full = renderKnob (1.0f);
    EXPECT_EQ (arcPixel (full, 270.0f), gold);
    EXPECT_EQ (arcPixel (full, 90.0f), gold);

    // The pointer is cream and points up at the middle of the travel.
    EXPECT_EQ (middle.getPixelAt (76, 76 - 30), juce::Colour (0xffe9dcc8));
    // Thirty pixels above the centre lies between the pointer's ends (12.21 and 40.05) when it
    // points up; at position 0 it points to 216° instead.
    EXPECT_NE (low.getPixelAt (76, 76 - 30), juce::Colour (0xffe9dcc8));
}
} // namespace
