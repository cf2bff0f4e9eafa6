// The editor window: its size and scale, its layout, the preset label and the gear.
#include "EditorTestSupport.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{
struct ScaleCase
{
    float storedScale;
    int width, height;
};

// Lets gtest print a case in failure messages as its scale and the window size it should open at.
void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << c.storedScale << " opens " << c.width << " x " << c.height;
}

class EditorScaleTest : public EditorFixture, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P (EditorScaleTest, OpensAtTheStoredScaleAndKeepsIt)
{
    const auto c = GetParam();
    processor->uiScale.store (c.storedScale);
    auto& e = openEditor();

    // The design size is 1000 × 760. A stored scale within 0.75 .. 2 opens at that scale, for
    // example 0.8 opens at 800 × 608.
    EXPECT_EQ (e.getWidth(), c.width);
    EXPECT_EQ (e.getHeight(), c.height);
    // The scale written back is that of the opened window, not the minimum passed through on the way.
    EXPECT_FLOAT_EQ (processor->uiScale.load(), static_cast<float> (c.width) / 1000.0f);
    // The content is drawn at design size and scaled by width / 1000.
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (static_cast<float> (c.width) / 1000.0f));
}

// 0.5 and 3.0 are held to the 750 and 2000 limits. NaN and both infinities fall back to 0.8, that
// is 800 × 608.
INSTANTIATE_TEST_SUITE_P (Scales, EditorScaleTest,
                          ::testing::Values (ScaleCase { 0.8f, 800, 608 },
                                             ScaleCase { 0.75f, 750, 570 },
                                             ScaleCase { 2.0f, 2000, 1520 },
                                             ScaleCase { 0.9375f, 938, 712 },   // 937.5 and 712.5: ties to even
                                             ScaleCase { 1.0f, 1000, 760 },
                                             ScaleCase { 0.5f, 750, 570 },
                                             ScaleCase { 3.0f, 2000, 1520 },
                                             ScaleCase { std::numeric_limits<float>::quiet_NaN(), 800, 608 },
                                             ScaleCase { std::numeric_limits<float>::infinity(), 800, 608 },
                                             ScaleCase { -std::numeric_limits<float>::infinity(), 800, 608 }),
                          [] (const ::testing::TestParamInfo<ScaleCase>& info)
                          {
                              // Names the case after its scale × 10000, for example 0.9375 gives
                              // Scale9375. NaN and the infinities cannot be rounded that way, so
                              // they get names of their own.
                              const auto s = info.param.storedScale;
                              if (std::isnan (s))
                                  return std::string ("NaN");
                              if (std::isinf (s))
                                  return std::string (s > 0 ? "PlusInfinity" : "MinusInfinity");
                              return "Scale" + std::to_string (juce::roundToInt (s * 10000.0f));
                          });

using EditorTest = EditorFixture;

TEST_F (EditorTest, HostResizeScalesTheContentAndStoresTheScale)
{
    auto& e = openEditor();
    // 1234 / 1000 gives a scale of 1.234. The content keeps its design bounds and only its
    // transform changes.
    e.setSize (1234, 938);
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (1.234f));
    EXPECT_EQ (e.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1000, 760));
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 1.234f);

    // A host that ignores the limits still gets the content drawn to its width; the stored scale
    // stays within 0.75 .. 2.
    e.setSize (600, 456);
    EXPECT_EQ (e.getContent().getTransform(), juce::AffineTransform::scale (0.6f));
    // The transform follows the host's 600 to 0.6, but the stored scale is held at 0.75; 2400
    // likewise stores only 2.0.
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 0.75f);
    e.setSize (2400, 1824);
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 2.0f);
}

TEST_F (EditorTest, ResizableWithinLimitsAtAFixedRatio)
{
    auto& e = openEditor();
    EXPECT_TRUE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Width may range from 750 to 2000 and height from 570 to 1520, at the design ratio of 1000 /
    // 760.
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMinimumHeight(), 570);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1520);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1000.0 / 760.0);

    // The corner grip lies over the editor's bottom-right corner, outside the content.
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* child : e.getChildren())
        if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
            corner = c;
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getRight(), e.getWidth());
    EXPECT_EQ (corner->getBottom(), e.getHeight());

    // A grip drag goes through the constrainer: ratio and limits hold and the scale follows.
    e.setBoundsConstrained ({ 0, 0, 1500, 900 });
    // 1500 × 900 is off the ratio, so the constrainer adjusts it. The 0.002 tolerance allows for
    // rounding to whole pixels.
    EXPECT_NEAR (static_cast<double> (e.getWidth()) / e.getHeight(), 1000.0 / 760.0, 0.002);
    EXPECT_FLOAT_EQ (processor->uiScale.load(), static_cast<float> (e.getWidth()) / 1000.0f);
    e.setBoundsConstrained ({ 0, 0, 5000, 5000 });
    // A request far above the limits ends at the largest size, and one far below ends at the
    // smallest.
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 2000, 1520));
    e.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 750, 570));
    EXPECT_FLOAT_EQ (processor->uiScale.load(), 0.75f);
}

TEST_F (EditorTest, MainPageLayoutInDesignUnits)
{
    openEditor();
    auto& c = content();
    const auto& knobs = c.getKnobs();
    ASSERT_EQ (knobs.size(), 4u);

    // The knob sliders are spaced 250 units apart along the bottom. The settings page covers the
    // area between the header and the knobs.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &knobs[0]->slider, { 49, 564, 152, 152 } },
        { &knobs[1]->slider, { 299, 564, 152, 152 } },
        { &knobs[2]->slider, { 549, 564, 152, 152 } },
        { &knobs[3]->slider, { 799, 564, 152, 152 } },
        { &c.getPresetLabel(), { 380, 13, 240, 34 } },
        { &c.getPrevButton(), { 346, 16, 28, 28 } },
        { &c.getNextButton(), { 626, 16, 28, 28 } },
        { &c.getSettingsButton(), { 940, 12, 36, 36 } },
        { &c.getSettingsPage(), { 0, 60, 1000, 500 } },
    };

    // Children from back to front, in this order.
    ASSERT_EQ (c.getNumChildComponents(), static_cast<int> (std::size (expected)));
    for (int i = 0; i < c.getNumChildComponents(); ++i)
    {
        SCOPED_TRACE (i);
        // Index i must match both the child's place in the back-to-front order and its bounds.
        EXPECT_EQ (c.getChildComponent (i), expected[i].first);
        EXPECT_EQ (expected[i].first->getBounds(), expected[i].second);
    }
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1000, 760));
    // The settings page starts hidden, and the gear has no text, only a title.
    EXPECT_FALSE (c.getSettingsPage().isVisible());
    EXPECT_EQ (c.getPrevButton().getButtonText(), "<");
    EXPECT_EQ (c.getNextButton().getButtonText(), ">");
    EXPECT_EQ (c.getSettingsButton().getButtonText(), "");
    EXPECT_EQ (c.getSettingsButton().getTitle(), "Settings");
    // Clicks on the label reach the content.
    bool self = true, children = true;
    // The label passes clicks through, to itself and to its children alike.
    c.getPresetLabel().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (EditorTest, MainKnobsNamesCaptionsAndBehaviour)
{
    openEditor();
    const auto& knobs = content().getKnobs();
    // RESONANCE is the only knob without captions at its ends.
    const char* names[] = { "TONE", "RESONANCE", "DECAY", "REVERB" };
    const char* left[] = { "DARK", "", "SHORT", "DRY" };
    const char* right[] = { "BRIGHT", "", "LONG", "WET" };
    for (size_t j = 0; j < knobs.size(); ++j)
    {
        SCOPED_TRACE (j);
        const auto& k = *knobs[j];
        EXPECT_EQ (k.name, names[j]);
        EXPECT_EQ (k.leftCaption, left[j]);
        EXPECT_EQ (k.rightCaption, right[j]);
        EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto arc = k.slider.getRotaryParameters();
        // The arc runs from 1.2π to 2.8π, a sweep of 1.6π, and stops at both ends.
        EXPECT_FLOAT_EQ (arc.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ (arc.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        EXPECT_TRUE (arc.stopAtEnd);
    }
}

TEST_F (EditorTest, MainKnobsMoveTheirParametersBothWays)
{
    openEditor();
    const auto& knobs = content().getKnobs();

    // The first knob drives tone. 0.5 is its plain value, not a normalised one.
    knobs[0]->slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue ("tone"), 0.5f);

    auto& decay = parameter ("decay");
    // The plain value 1.5 is converted to the parameter's 0 .. 1 range before it is set.
    decay.setValueNotifyingHost (decay.convertTo0to1 (1.5f));
    EXPECT_NEAR (knobs[2]->slider.getValue(), 1.5, 1.0e-6);
    // The slider's text comes from the parameter's own text conversion.
    EXPECT_EQ (knobs[2]->slider.getTextFromValue (knobs[2]->slider.getValue()), decay.getText (decay.getValue(), 32));
}

TEST_F (EditorTest, PresetLabelFollowsThePresetState)
{
    openEditor();
    auto& label = content().getPresetLabel();
    EXPECT_EQ (label.getText(), "Concert");

    // The first change after a preset marks it, through the processor's asynchronous update.
    content().getKnobs()[3]->slider.setValue (0.55, juce::sendNotificationSync);
    // Runs the pending asynchronous update now, so the label can be checked straight away.
    processor->handleUpdateNowIfNeeded();
    EXPECT_EQ (label.getText(), "Concert *");

    // Next goes from Concert to Bright Mallets. Two steps back go to Concert and then to
    // Chromatic, the preset before it.
    click (content().getNextButton());
    EXPECT_EQ (label.getText(), "Bright Mallets");
    click (content().getPrevButton());
    click (content().getPrevButton());
    EXPECT_EQ (label.getText(), "Chromatic");
}

struct LabelCase
{
    const char* key;
    bool dirty;
    const char* shown;
};

TEST_F (EditorTest, PresetLabelTexts)
{
    openEditor();
    // The factory/ or user/ prefix is dropped, and any later slash is kept. An empty key or one
    // without a slash shows Init. A dirty preset gets " *" appended, and UTF-8 names survive
    // intact.
    const LabelCase cases[] = {
        { "factory/Concert", false, "Concert" },
        { "factory/Concert", true, "Concert *" },
        { "", false, "Init" },
        { "", true, "Init *" },
        { "user/a/b", false, "a/b" },
        { "NoSlash", false, "Init" },
        { "user/R\xc4\x81g D\xc4\x81rb\xc4\x81ri", false, "R\xc4\x81g D\xc4\x81rb\xc4\x81ri" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        processor->currentPresetKey = c.key;
        processor->presetDirty.store (c.dirty);
        content().refreshPresetLabel();
        EXPECT_EQ (content().getPresetLabel().getText(), juce::String::fromUTF8 (c.shown));
    }
}

TEST_F (EditorTest, PresetLabelUsesInterRegular16InCream)
{
    openEditor();
    const auto& label = content().getPresetLabel();
    EXPECT_EQ (label.getFont().getTypefaceName(), "Inter");
    EXPECT_EQ (label.getFont().getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);
    // The text colour is an opaque cream.
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffe9dcc8));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
}

juce::Image snapshotOf (juce::Component& c)
{
    // Renders the component and its children at scale 1.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

TEST_F (EditorTest, GearTogglesTheSettingsPageAndItsColour)
{
    auto& e = openEditor();
    // At design size, pixel coordinates equal design units.
    e.setSize (1000, 760);
    auto& gear = content().getSettingsButton();
    const juce::Colour gold (0xffd8a660);

    // (960, 21) lies well inside a gear tooth; (950, 21) is header beside it, on the same row.
    const auto hidden = snapshotOf (e);
    // When the page is off, the gear is cream at 0xbf alpha over the header. The check allows 1
    // step per channel for rounding in the blend.
    const auto expectedOff = hidden.getPixelAt (950, 21).overlaidWith (juce::Colour (0xbfe9dcc8));
    const auto off = hidden.getPixelAt (960, 21);
    EXPECT_NEAR (off.getRed(), expectedOff.getRed(), 1);
    EXPECT_NEAR (off.getGreen(), expectedOff.getGreen(), 1);
    EXPECT_NEAR (off.getBlue(), expectedOff.getBlue(), 1);

    click (gear);
    EXPECT_TRUE (gear.getToggleState());
    EXPECT_TRUE (page().isVisible());
    // When the page is shown, the gear is drawn in solid gold.
    EXPECT_EQ (snapshotOf (e).getPixelAt (960, 21), gold);

    click (gear);
    EXPECT_FALSE (page().isVisible());
    // Hidden again, the pixel returns to exactly its first colour.
    EXPECT_EQ (snapshotOf (e).getPixelAt (960, 21), off);
}

TEST_F (EditorTest, FillsAWindowOffTheDesignRatioWithInk)
{
    auto& e = openEditor();
    // Taller than 1000:760 at this width: the content covers 760 rows, the editor the rest (the
    // corner grip keeps its bottom-right 18 x 18).
    e.setSize (1000, 900);
    const auto image = snapshotOf (e);
    // The three points lie in rows 760 .. 899, clear of the 18 × 18 grip that covers x 982 .. 999.
    for (const auto& p : { juce::Point<int> (10, 800), juce::Point<int> (500, 850), juce::Point<int> (970, 899) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff17110d)) << p.toString();
}

TEST_F (EditorTest, NewEditorStartsWithThePageHidden)
{
    openEditor();
    click (content().getSettingsButton());
    EXPECT_TRUE (page().isVisible());
    closeEditor();
    openEditor();
    // A new editor does not carry over the page's visibility or the gear's toggle state.
    EXPECT_FALSE (page().isVisible());
    EXPECT_FALSE (content().getSettingsButton().getToggleState());
}

TEST_F (EditorTest, ArtworkIsTheEmbeddedPicture)
{
    openEditor();
    const auto& image = content().getBackground();
    ASSERT_TRUE (image.isValid());
    // The background has the artwork's size, 1600 × 800.
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 800);
}

// Host automation arrives on another thread: no control is touched there, every one of the 23
// shows its new value once the message thread has run for a while, and none writes it back.
TEST_F (EditorTest, ValuesSetOnAnotherThreadReachEveryControlThroughTheMessageThread)
{
    openEditor();
    std::vector<juce::Slider*> sliders;
    for (const auto& knob : content().getKnobs())
        sliders.push_back (&knob->slider);
    for (const auto& row : page().getSliderRows())
        sliders.push_back (&row->slider);
    std::vector<juce::ComboBox*> combos;
    for (const auto& row : page().getComboRows())
        combos.push_back (&row->combo);
    // 23 controls in all: the four knobs plus the rows of the settings page.
    ASSERT_EQ (sliders.size() + combos.size(), 23u);

    // Every parameter to the end of its travel, where no default lies.
    std::thread automation ([this]
    {
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (1.0f);
    });
    // Joined before any message runs, so every update can only have been posted to the message
    // thread.
    automation.join();

    // Before the message thread runs, no control has moved.
    for (const auto* slider : sliders)
        EXPECT_LT (slider->getValue(), slider->getMaximum() - 0.001);
    for (const auto* combo : combos)
        EXPECT_EQ (combo->getSelectedItemIndex(), 0);

    // Runs the message thread for 300 ms so that the posted updates arrive.
    dispatchMessagesFor (300);

    for (const auto* slider : sliders)
        EXPECT_NEAR (slider->getValue(), slider->getMaximum(), 1.0e-5);   // the end, snapped to the grid in floats
    for (const auto* combo : combos)
        EXPECT_EQ (combo->getSelectedItemIndex(), combo->getNumItems() - 1);
    // Every parameter is still exactly 1.0, so no control wrote a snapped value back.
    for (auto* p : processor->getParameters())
        EXPECT_EQ (p->getValue(), 1.0f) << p->getName (32);
}
} // namespace
} // namespace velmora::test
