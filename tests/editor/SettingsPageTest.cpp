// The settings page: its layout, its controls tied to the parameters and the on-screen keyboard.
#include "EditorTestSupport.h"

namespace velmora::test
{
namespace
{
using SettingsPageTest = EditorFixture;

TEST_F (SettingsPageTest, LayoutAtTheOnlySize)
{
    openEditor();
    auto& p = page();
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (0, 60, 1000, 500));

    const auto& combos = p.getComboRows();
    ASSERT_EQ (combos.size(), 4u);
    // Combo columns start at 30 and step 235, a 211-wide box plus a 24 gap; each 16-high label
    // ends 4 above its 30-high box.
    const int comboX[] = { 30, 265, 500, 735 };
    for (size_t k = 0; k < combos.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (combos[k]->label.getBounds(), juce::Rectangle<int> (comboX[k], 34, 211, 16));
        EXPECT_EQ (combos[k]->combo.getBounds(), juce::Rectangle<int> (comboX[k], 54, 211, 30));
    }

    const auto& sliders = p.getSliderRows();
    ASSERT_EQ (sliders.size(), 15u);
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Knob i sits in column i % 8 and row i / 8; the 93-wide knob is centred in a 117 column
        // (inset 12), its label starts at 134 + 84 + 2 = 220, and rows are 120 apart.
        const int c = static_cast<int> (i % 8), r = static_cast<int> (i / 8);
        EXPECT_EQ (sliders[i]->slider.getBounds(), juce::Rectangle<int> (42 + 117 * c, 134 + 120 * r, 93, 84));
        EXPECT_EQ (sliders[i]->label.getBounds(), juce::Rectangle<int> (30 + 117 * c, 220 + 120 * r, 117, 16));
    }
    // Eight knobs in the first row, seven in the second, the last column of the second empty.
    EXPECT_EQ (sliders[7]->slider.getY(), 134);
    // Knob 8 opens the second row: column 0, row 1, so (42, 134 + 120).
    EXPECT_EQ (sliders[8]->slider.getBounds().getPosition(), juce::Point<int> (42, 254));
    EXPECT_EQ (sliders[14]->slider.getX(), 42 + 117 * 6);

    auto& keyboard = p.getKeyboard();
    // The keyboard spans x 30 to 970, and 940 over its 26 white keys gives 36.153847 per key.
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (30, 438, 940, 52));
    EXPECT_EQ (keyboard.getKeyWidth(), 940.0f / 26.0f);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 36.153847f);

    // Children from back to front: combo rows, knob rows, then the keyboard.
    ASSERT_EQ (p.getNumChildComponents(), 4 * 2 + 15 * 2 + 1);
    EXPECT_EQ (p.getChildComponent (0), &combos[0]->combo);
    EXPECT_EQ (p.getChildComponent (1), &combos[0]->label);
    EXPECT_EQ (p.getChildComponent (8), &sliders[0]->slider);
    EXPECT_EQ (p.getChildComponent (9), &sliders[0]->label);
    EXPECT_EQ (p.getChildComponent (38), &keyboard);
}

TEST_F (SettingsPageTest, LabelsAreTheParameterNamesInCapitals)
{
    openEditor();
    // Expected texts in the order of getComboRows and getSliderRows, indexed by the same row
    // number.
    const char* comboLabels[] = { "SA", "THAAT", "INTONATION", "OFF-RAGA NOTES" };
    const char* knobLabels[] = { "STROKE", "UNISON SPREAD", "VARIATION", "STRIKE POINT", "ROLL SPEED",
                                 "HAND DAMPING", "VELOCITY CURVE", "BEND RANGE", "BEND TIME", "A4 TUNING",
                                 "VOLUME", "STEREO WIDTH", "ROOM SIZE", "BASS EQ", "TREBLE EQ" };
    const auto& combos = page().getComboRows();
    for (size_t k = 0; k < combos.size(); ++k)
    {
        const auto& label = combos[k]->label;
        EXPECT_EQ (label.getText(), comboLabels[k]);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.0f);
        EXPECT_EQ (label.getFont().getTypefaceStyle(), "Semi Bold");
    }
    const auto& sliders = page().getSliderRows();
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& label = sliders[i]->label;
        EXPECT_EQ (label.getText(), knobLabels[i]);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 9.5f);
        EXPECT_EQ (label.getFont().getTypefaceName(), "Inter");
    }
}

TEST_F (SettingsPageTest, KnobsHaveEditableValueBoxesShowingTheParameterText)
{
    openEditor();
    for (const auto& row : page().getSliderRows())
    {
        const auto& s = row->slider;
        // Every knob uses rotary drag and an editable 70 × 15 value box below, whose outline
        // colour is fully transparent.
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (s.isTextBoxEditable());
        EXPECT_EQ (s.getTextBoxWidth(), 70);
        EXPECT_EQ (s.getTextBoxHeight(), 15);
        EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    }
    // a4, the tenth knob, shows its default as the parameter writes it.
    auto& a4 = page().getSliderRows()[9]->slider;
    EXPECT_EQ (a4.getTextFromValue (a4.getValue()), parameter ("a4").getCurrentValueAsText());
}

TEST_F (SettingsPageTest, ComboBoxesListTheChoicesAndFollowTheParameters)
{
    openEditor();
    const auto& combos = page().getComboRows();
    // Item counts per combo in page order: sa, thaat, intonation, off-raga notes.
    const int itemCounts[] = { 12, 11, 2, 2 };
    for (size_t k = 0; k < combos.size(); ++k)
        EXPECT_EQ (combos[k]->combo.getNumItems(), itemCounts[k]);
    EXPECT_EQ (combos[0]->combo.getItemText (1), "C#");
    // Item IDs are choice index + 1: the seventh item, index 6, carries ID 7.
    EXPECT_EQ (combos[1]->combo.getItemId (6), 7);
    EXPECT_EQ (combos[1]->combo.getItemText (6), "Kafi");

    // The third item of the sa box sets choice index 2.
    combos[0]->combo.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue ("sa"), 2.0f);

    // A host or preset change of thaat selects the matching item.
    auto& thaat = parameter ("thaat");
    thaat.setValueNotifyingHost (thaat.convertTo0to1 (6.0f));
    // convertTo0to1 (6) gives the normalised value of choice 6, which the combo shows as ID 6 + 1
    // = 7.
    EXPECT_EQ (combos[1]->combo.getSelectedId(), 7);
}

// Types text into a slider's value box as a user would and presses return.
void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
{
    // The slider's value box is a Label child; if there were several, the last one found is used.
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    // ASSERT in a void helper only returns from the helper; the failure is still recorded for the
    // calling test.
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    // Hiding with false keeps the typed text, so the label commits it as pressing return would and
    // the slider parses it.
    box->hideEditor (false);
}

// One typed entry: the knob row, the parameter read back, the text typed and the plain value
// expected.
struct TypedCase
{
    size_t row;
    const char* id;
    const char* typed;
    float expected;
};

TEST_F (SettingsPageTest, TypedValuesGoThroughTheParameterParser)
{
    openEditor();
    const TypedCase cases[] = {
        { 10, "volume", "-6 dB", -6.0f },
        { 9, "a4", "432.26", 432.3f },      // snapped to the 0.1 grid
        { 9, "a4", "500 Hz", 466.0f },      // clamped to the range
        { 7, "bend_range", "5 st", 5.0f },
        { 8, "bend_time", "1.25 s", 1.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        typeIntoValueBox (page().getSliderRows()[c.row]->slider, c.typed);
        EXPECT_NEAR (plainValue (c.id), c.expected, 1.0e-4f);
    }

    // A percent knob reads its text exactly as the parameter itself does.
    auto& variation = parameter ("variation");
    for (const auto* typed : { "35 %", "0.5" })
    {
        SCOPED_TRACE (typed);
        typeIntoValueBox (page().getSliderRows()[2]->slider, typed);
        // getValueForText yields a normalised value; converting it back gives the plain value the
        // parameter itself would store for the same text.
        EXPECT_FLOAT_EQ (plainValue ("variation"), variation.convertFrom0to1 (variation.getValueForText (typed)));
    }
}

TEST_F (SettingsPageTest, HiddenPageStillFollowsTheParameters)
{
    openEditor();
    // The page starts hidden until the settings button is clicked.
    ASSERT_FALSE (page().isVisible());
    auto& room = parameter ("room");
    room.setValueNotifyingHost (0.25f);
    // Knob 12 is room; it shows the new 0.25 although the page is not visible.
    EXPECT_NEAR (page().getSliderRows()[12]->slider.getValue(), 0.25, 1.0e-6);
}

TEST_F (SettingsPageTest, KeyboardCoversNotes43To86NamedFromC4)
{
    openEditor();
    auto& keyboard = page().getKeyboard();
    // 43 to 86 inclusive holds 44 notes, 26 of them white.
    EXPECT_EQ (keyboard.getRangeStart(), 43);
    EXPECT_EQ (keyboard.getRangeEnd(), 86);
    // With middle C in octave 4, note 60 is C4 and 48 is C3.
    EXPECT_EQ (keyboard.getOctaveForMiddleC(), 4);
    EXPECT_EQ (keyboard.getOrientation(), juce::KeyboardComponentBase::horizontalKeyboard);
    EXPECT_EQ (keyboard.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId), juce::Colour (0x99d8a660));

    // Only Cs carry a name; 62, a D, has empty text.
    const std::pair<int, const char*> names[] = { { 48, "C3" }, { 60, "C4" }, { 72, "C5" }, { 84, "C6" }, { 62, "" } };
    for (const auto& [note, name] : names)
        EXPECT_EQ (keyboard.getWhiteNoteText (note), name) << note;

    // The 26 white keys fill the keyboard's width exactly.
    EXPECT_FLOAT_EQ (keyboard.getRectangleForKey (43).getX(), 0.0f);
    EXPECT_NEAR (keyboard.getRectangleForKey (86).getRight(), 940.0f, 1.0e-3f);
}
} // namespace
} // namespace velmora::test
