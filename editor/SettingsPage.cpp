/*
 * Fills the settings overlay with one label-and-combo row per tuning choice, one labelled knob per
 * settings parameter in a grid of eight columns, and an on-screen keyboard. Each control is tied
 * to its parameter through an attachment fed by the editor's poller. Notes played on the keyboard
 * go to the processor through queueKeyboardNote, with a release sent as velocity 0.
 */
#include "SettingsPage.h"

#include "EditorDesign.h"
#include "Faces.h"
#include "VelmoraSantoorProcessor.h"

namespace velmora
{
namespace
{
constexpr auto choiceIds = editorControlIds<EditorControl::tuningChoice>();
constexpr auto knobIds = editorControlIds<EditorControl::settingsKnob>();

constexpr int knobColumns = 8;

// A row's label: the parameter's name in capitals, in Inter SemiBold.
void setUpLabel (juce::Label& label, juce::AudioProcessorValueTreeState& apvts, const char* id,
                 juce::Justification justification, float fontHeight)
{
    // getParameter's result is dereferenced unchecked, so id must name a parameter in apvts.
    label.setText (apvts.getParameter (id)->getName (32).toUpperCase(), juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (makeFont (fontHeight, gui::Faces::semiBold));
}
} // namespace

SettingsPage::SettingsPage (VelmoraSantoorProcessor& p, ControlPoller& poller) : santoor (p)
{
    auto& apvts = santoor.apvts;

    for (const auto* id : choiceIds)
    {
        auto row = std::make_unique<ComboRow>();
        // Item ids start at 1, so choice index n is item n + 1. A parameter that is not a choice
        // leaves the combo empty.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (id)))
            row->combo.addItemList (choice->choices, 1);
        row->attachment = std::make_unique<ComboControlAttachment> (*apvts.getParameter (id), row->combo, poller);
        setUpLabel (row->label, apvts, id, juce::Justification::centredLeft, 11.0f);
        addAndMakeVisible (row->combo);
        addAndMakeVisible (row->label);
        comboRows.push_back (std::move (row));
    }

    for (const auto* id : knobIds)
    {
        auto row = std::make_unique<SliderRow>();
        row->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        row->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 15);
        row->slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        row->attachment = std::make_unique<SliderControlAttachment> (*apvts.getParameter (id), row->slider, poller);
        setUpLabel (row->label, apvts, id, juce::Justification::centred, 9.5f);
        addAndMakeVisible (row->slider);
        addAndMakeVisible (row->label);
        sliderRows.push_back (std::move (row));
    }

    // From here on, changes to keyboardState reach handleNoteOn and handleNoteOff.
    keyboardState.addListener (this);

    keyboard.setAvailableRange (lowestNote, highestNote);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, palette::gold.withAlpha (juce::uint8 { 0x99 }));
    addAndMakeVisible (keyboard);
}

SettingsPage::~SettingsPage()
{
    // A key still held by the mouse or the computer keyboard would otherwise never be released in
    // the engine: queue its release while we still hear the keyboard state.
    keyboardState.allNotesOff (0);
    keyboardState.removeListener (this);
}

void SettingsPage::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float velocity)
{
    santoor.queueKeyboardNote (midiNoteNumber, velocity);
}

void SettingsPage::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    santoor.queueKeyboardNote (midiNoteNumber, 0.0f);
}

void SettingsPage::resized()
{
    const int w = getWidth() - 60;

    // At the design width of 1000, w = 940 and q = 235, so combos 211 wide start at 30, 265, 500
    // and 735.
    const int q = w / 4;
    for (size_t k = 0; k < comboRows.size(); ++k)
    {
        const int x = 30 + static_cast<int> (k) * q;
        comboRows[k]->label.setBounds (x, 34, q - 24, 16);
        comboRows[k]->combo.setBounds (x, 54, q - 24, 30);
    }

    const int e = w / 8;
    for (size_t i = 0; i < sliderRows.size(); ++i)
    {
        // Knob i sits in column i % 8 and row i / 8. With e = 117, knob 9 is in column 1 of the
        // second row, at x = 159, y = 254.
        const int c = static_cast<int> (i) % knobColumns, r = static_cast<int> (i) / knobColumns;
        sliderRows[i]->slider.setBounds (42 + e * c, 134 + 120 * r, e - 24, 84);
        sliderRows[i]->label.setBounds (30 + e * c, 220 + 120 * r, e, 16);
    }

    keyboard.setBounds (30, getHeight() - 62, w, 52);
    // Each white key is a 26th of the row, so the row is filled when the note range holds 26 white
    // keys.
    keyboard.setKeyWidth (static_cast<float> (w) / 26.0f);
}

void SettingsPage::paint (juce::Graphics& g)
{
    // Ink with a high alpha, so the artwork beneath shows only faintly.
    g.fillAll (palette::ink.withAlpha (juce::uint8 { 0xf0 }));

    g.setColour (palette::gold.withAlpha (juce::uint8 { 0xd9 }));
    g.setFont (makeFont (12.0f, gui::Faces::semiBold));
    g.drawText ("T U N I N G", juce::Rectangle<float> (30.0f, 12.0f, 300.0f, 16.0f),
                juce::Justification::centredLeft, true);
    g.drawText ("P L A Y I N G   A N D   S O U N D", juce::Rectangle<float> (30.0f, 108.0f, 400.0f, 16.0f),
                juce::Justification::centredLeft, true);

    g.setColour (palette::gold.withAlpha (juce::uint8 { 0x26 }));
    // Draws the divider between the two sections only while the page is wider than its two 30-unit
    // margins.
    if (getWidth() - 30 > 30)
        g.fillRect (juce::Rectangle<float> (30.0f, 98.0f, static_cast<float> (getWidth() - 60), 1.0f));
}
} // namespace velmora
