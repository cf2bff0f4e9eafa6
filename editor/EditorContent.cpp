/*
 * Builds and draws the editor's one page in fixed design coordinates: a header with title, preset
 * stepper and gear toggle, the artwork, four rotary knobs along the bottom, and the settings page
 * as a hidden child. The processor is reached through apvts for the knobs' parameters, through
 * stepPreset for the arrows, and through currentPresetKey with presetDirty for the label. The
 * label changes only when refreshPresetLabel is called.
 */
#include "EditorContent.h"

#include "BinaryData.h"
#include "EditorDesign.h"
#include "Faces.h"
#include "VelmoraSantoorProcessor.h"

#include <cmath>
#include <iterator>

namespace velmora
{
namespace
{
// The main knobs' ids in left-to-right order; mainKnobCaptions and the knob columns follow this
// order.
constexpr auto mainKnobIds = editorControlIds<EditorControl::mainKnob>();

// The words at either end of each main knob's travel, in the knobs' order.
struct Captions
{
    const char* left;
    const char* right;
};

constexpr Captions mainKnobCaptions[] = {
    { "DARK", "BRIGHT" },
    { "", "" },
    { "SHORT", "LONG" },
    { "DRY", "WET" },
};
static_assert (std::size (mainKnobCaptions) == mainKnobIds.size());

// Each knob owns a 250-unit column, so four columns span the 1000-unit design width. Knob, caption
// and divider positions are all offsets within that column.
constexpr int knobColumnWidth = 250;
// Four vertices per tooth, so the gear has eight teeth.
constexpr int gearVertices = 32;

// Every character followed by one space, the last included, so the letters stand apart.
juce::String spacedOut (const juce::String& text)
{
    juce::String spaced;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        spaced << juce::String::charToString (*p);
        spaced << " ";
    }
    return spaced;
}
} // namespace

// Members are built in declaration order, so poller exists before the settings page and the knob
// attachments that use it. Because members are destroyed in reverse order, poller also outlasts
// them.
EditorContent::EditorContent (VelmoraSantoorProcessor& p)
    : santoor (p),
      background (juce::ImageCache::getFromMemory (BinaryData::artwork_jpg, BinaryData::artwork_jpgSize)),
      settingsPage (p, poller)
{
    setLookAndFeel (&look);

    for (std::size_t i = 0; i < mainKnobIds.size(); ++i)
    {
        const char* id = mainKnobIds[i];
        auto knob = std::make_unique<Knob>();
        knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->slider.setPopupDisplayEnabled (true, true, this, 2000);
        // getParameter's result is dereferenced unchecked, so every main knob id must name a
        // parameter in apvts.
        knob->attachment = std::make_unique<SliderControlAttachment> (*santoor.apvts.getParameter (id), knob->slider, poller);
        knob->name = santoor.apvts.getParameter (id)->getName (32).toUpperCase();
        knob->leftCaption = mainKnobCaptions[i].left;
        knob->rightCaption = mainKnobCaptions[i].right;
        addAndMakeVisible (knob->slider);
        knobs.push_back (std::move (knob));
    }

    presetLabel.setJustificationType (juce::Justification::centred);
    presetLabel.setFont (makeFont (16.0f, gui::Faces::regular));
    presetLabel.setColour (juce::Label::textColourId, palette::cream);
    presetLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (presetLabel);

    prevButton.onClick = [this] { santoor.stepPreset (-1); };
    nextButton.onClick = [this] { santoor.stepPreset (1); };

    settingsButton.setClickingTogglesState (true);
    settingsButton.setTitle ("Settings");
    // The button's toggle state is the overlay's visibility. The repaint redraws the gear, whose
    // colour follows that state.
    settingsButton.onClick = [this]
    {
        settingsPage.setVisible (settingsButton.getToggleState());
        repaint();
    };

    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (settingsButton);
    addChildComponent (settingsPage);

    refreshPresetLabel();
    setSize (design::width, design::height);
}

EditorContent::~EditorContent()
{
    // Detaches look before the member itself is destroyed, so no child is left drawing with it.
    setLookAndFeel (nullptr);
}

void EditorContent::refreshPresetLabel()
{
    const auto& key = santoor.currentPresetKey;
    // The name is the key's text after its first "/", e.g. "Strings/Warm" gives "Warm". A key
    // without "/" gives an empty string and so shows "Init".
    auto name = juce::String::fromUTF8 (key.data(), static_cast<int> (key.size()))
                    .fromFirstOccurrenceOf ("/", false, false);
    if (name.isEmpty())
        name = "Init";
    if (santoor.presetDirty.load())
        name << " *";
    presetLabel.setText (name, juce::dontSendNotification);
}

void EditorContent::resized()
{
    prevButton.setBounds (346, 16, 28, 28);
    nextButton.setBounds (626, 16, 28, 28);
    presetLabel.setBounds (380, 13, 240, 34);
    settingsButton.setBounds (940, 12, 36, 36);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->slider.setBounds (49 + knobColumnWidth * static_cast<int> (i), 564, 152, 152);
    settingsPage.setBounds (0, design::headerHeight, design::width, design::artworkHeight);
}

void EditorContent::paint (juce::Graphics& g)
{
    // Painted back to front: ground, header, title, preset pill, version, gear, artwork, a fade
    // into the knob strip, then the knob texts. Child controls and the settings overlay draw over
    // all of it.
    g.fillAll (palette::ink);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff221a14), 0.0f, 0.0f,
                                             palette::shadow, 0.0f, static_cast<float> (design::headerHeight), false));
    g.fillRect (0, 0, design::width, design::headerHeight);

    g.setColour (palette::gold);
    g.setFont (makeFont (24.0f, gui::Faces::light));
    g.drawText ("S A N T O O R", juce::Rectangle<float> (34.0f, 0.0f, 300.0f, 60.0f),
                juce::Justification::centredLeft, true);

    const juce::Rectangle<float> pill (340.0f, 13.0f, 320.0f, 34.0f);
    g.setColour (juce::Colour (0x4c000000));
    g.fillRoundedRectangle (pill, 17.0f);
    g.setColour (palette::gold.withAlpha (juce::uint8 { 0x4c }));
    g.drawRoundedRectangle (pill, 17.0f, 1.0f);

    g.setColour (palette::taupe.withAlpha (juce::uint8 { 0x8c }));
    g.setFont (makeFont (10.0f, gui::Faces::regular));
    g.drawText ("v" VELMORA_VERSION, juce::Rectangle<float> (850.0f, 0.0f, 80.0f, 60.0f),
                juce::Justification::centredRight, true);

    paintGear (g);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (background.isValid())
        g.drawImage (background, juce::Rectangle<int> (0, design::headerHeight, design::width, design::artworkHeight).toFloat(),
                     juce::RectanglePlacement::fillDestination);

    // Fades from clear to ink over 490..560, the artwork's last 70 units, blending it into the
    // knob strip below.
    g.setGradientFill (juce::ColourGradient (palette::ink.withAlpha (juce::uint8 { 0 }), 0.0f, 490.0f,
                                             palette::ink, 0.0f, 560.0f, false));
    g.fillRect (0, 490, design::width, 70);

    paintKnobTexts (g);
}

void EditorContent::paintGear (juce::Graphics& g)
{
    g.setColour (settingsButton.getToggleState() ? palette::gold : palette::cream.withAlpha (juce::uint8 { 0xbf }));

    // The settings button is 36 units square, and the 8-unit inset leaves a 20-unit square. Teeth
    // therefore reach radius 10, roots 7.2, and the hole is 3.5.
    const auto area = settingsButton.getBounds().toFloat().reduced (8.0f);
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto radius = area.getWidth() / 2.0f;

    juce::Path gear;
    for (int k = 0; k < gearVertices; ++k)
    {
        const auto a = static_cast<float> (k) * 6.2831855f * 0.03125f;
        // Vertices 1 and 2 of every four lie on the outer radius and 0 and 3 on the inner, so each
        // group of four forms one flat-topped tooth.
        const auto r = (k % 4 == 1 || k % 4 == 2) ? radius : 0.72f * radius;
        const auto vx = cx + r * std::sin (a), vy = cy - r * std::cos (a);
        if (k == 0)
            gear.startNewSubPath (vx, vy);
        else
            gear.lineTo (vx, vy);
    }
    gear.closeSubPath();
    gear.addEllipse (cx - 0.35f * radius, cy - 0.35f * radius, 0.7f * radius, 0.7f * radius);
    // Even-odd filling makes the added circle a hole through the gear instead of filling it.
    gear.setUsingNonZeroWinding (false);
    g.fillPath (gear);
}

void EditorContent::paintKnobTexts (juce::Graphics& g)
{
    for (size_t j = 0; j < knobs.size(); ++j)
    {
        const auto& knob = *knobs[j];
        const auto x0 = knobColumnWidth * static_cast<int> (j);
        const auto fx0 = static_cast<float> (x0);

        g.setColour (palette::cream.withAlpha (juce::uint8 { 0xd9 }));
        g.setFont (makeFont (14.0f, gui::Faces::regular));
        g.drawText (spacedOut (knob.name), juce::Rectangle<float> (fx0, 720.0f, 250.0f, 24.0f),
                    juce::Justification::centred, true);

        g.setColour (palette::taupe);
        g.setFont (makeFont (10.5f, gui::Faces::regular));
        // The left caption is right-aligned to end at x0 + 67 and the right one starts at x0 +
        // 183, placing each near one end of the knob's travel arc.
        g.drawText (knob.leftCaption, juce::Rectangle<float> (fx0 + 7.0f, 690.0f, 60.0f, 16.0f),
                    juce::Justification::centredRight, true);
        g.drawText (knob.rightCaption, juce::Rectangle<float> (fx0 + 183.0f, 690.0f, 60.0f, 16.0f),
                    juce::Justification::centredLeft, true);

        if (j > 0)
        {
            g.setColour (palette::gold.withAlpha (juce::uint8 { 0x1f }));
            g.fillRect (x0, 590, 1, 150);
        }
    }
}
} // namespace velmora
