// The 23 parameters: ids, names, ranges, defaults, display texts and typed text.
#include "ProcessorFixture.h"

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>

namespace velmora::test
{
namespace
{
// One row per continuous parameter, in the units the user sees. skewBits holds the skew's exact
// bit pattern, and each text is what getText returns with no length limit.
struct FloatCase
{
    const char* id;
    const char* name;
    float start, end, interval;
    std::uint32_t skewBits;
    float defaultValue;
    const char* startText;
    const char* endText;
    const char* defaultText;
    const char* middleText;   // at normalised 0.5
};

// Bit pattern shared by every row except decay and bend_time, which carry their own.
constexpr std::uint32_t one = 0x3F800000u;

// For unskewed rows, middleText is the linear midpoint of the range. Volume gives -24 + 0.5 × 36 =
// -6.0 dB and a4 gives 415 + 0.5 × 51 = 440.5 Hz. Decay and bend_time instead show their defaults
// at 0.5, because their skew puts the default at the middle of the travel.
const FloatCase floatCases[] = {
    { "tone", "Tone", -1.0f, 1.0f, 0.01f, one, 0.0f, "-1.00", "1.00", "0.00", "0.00" },
    { "resonance", "Resonance", 0.0f, 1.0f, 0.01f, one, 0.6f, "0 %", "100 %", "60 %", "50 %" },
    { "decay", "Decay", 0.25f, 2.0f, 0.01f, 0x3F516CE6u, 1.0f, "0.25x", "2.00x", "1.00x", "1.00x" },
    { "reverb", "Reverb", 0.0f, 1.0f, 0.01f, one, 0.2f, "0 %", "100 %", "20 %", "50 %" },
    { "a4", "A4 Tuning", 415.0f, 466.0f, 0.1f, one, 440.0f, "415.0 Hz", "466.0 Hz", "440.0 Hz", "440.5 Hz" },
    { "spread", "Unison Spread", 0.0f, 2.0f, 0.01f, one, 1.0f, "0 %", "200 %", "100 %", "100 %" },
    { "variation", "Variation", 0.0f, 1.0f, 0.01f, one, 0.7f, "0 %", "100 %", "70 %", "50 %" },
    { "strike", "Strike Point", 0.04f, 0.2f, 0.001f, one, 0.085f, "0.040", "0.200", "0.085", "0.120" },
    { "roll_speed", "Roll Speed", 0.5f, 1.5f, 0.01f, one, 1.0f, "0.50x", "1.50x", "1.00x", "1.00x" },
    { "damping", "Hand Damping", 0.0f, 1.0f, 0.01f, one, 0.0f, "0 %", "100 %", "0 %", "50 %" },
    { "vel_curve", "Velocity Curve", -1.0f, 1.0f, 0.01f, one, 0.0f, "-1.00", "1.00", "0.00", "0.00" },
    { "volume", "Volume", -24.0f, 12.0f, 0.1f, one, 0.0f, "-24.0 dB", "12.0 dB", "0.0 dB", "-6.0 dB" },
    { "width", "Stereo Width", 0.0f, 1.0f, 0.01f, one, 0.8f, "0 %", "100 %", "80 %", "50 %" },
    { "room", "Room Size", 0.0f, 1.0f, 0.01f, one, 0.4f, "0 %", "100 %", "40 %", "50 %" },
    { "eq_low", "Bass EQ", -12.0f, 12.0f, 0.1f, one, 0.0f, "-12.0 dB", "12.0 dB", "0.0 dB", "0.0 dB" },
    { "eq_high", "Treble EQ", -12.0f, 12.0f, 0.1f, one, 0.0f, "-12.0 dB", "12.0 dB", "0.0 dB", "0.0 dB" },
    { "stroke", "Stroke", 0.0f, 1.0f, 0.01f, one, 0.4f, "0 %", "100 %", "40 %", "50 %" },
    { "bend_range", "Bend Range", 0.0f, 12.0f, 1.0f, one, 2.0f, "0 st", "12 st", "2 st", "6 st" },
    { "bend_time", "Bend Time", 0.1f, 4.0f, 0.01f, 0x3ECE9D42u, 0.8f, "0.10 s", "4.00 s", "0.80 s", "0.80 s" },
};

// Items are listed in index order, so item i must sit at normalised i / (count − 1).
struct ChoiceCase
{
    const char* id;
    const char* name;
    std::vector<const char*> items;
};

const ChoiceCase choiceCases[] = {
    { "sa", "Sa", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
    { "thaat", "Thaat", { "Bilawal", "Kalyan", "Khamaj", "Bhairav", "Poorvi", "Marwa", "Kafi", "Asavari", "Bhairavi", "Todi", "Chromatic" } },
    { "intonation", "Intonation", { "Just", "Equal" } },
    { "off_notes", "Off-raga Notes", { "Snap", "Mute" } },
};

// Each test gets a fresh processor, built when the fixture is constructed, so values changed in
// one test never reach another.
class Parameters : public ProcessorFixture
{
protected:
    std::unique_ptr<VelmoraSantoorProcessor> processor = makeProcessor();

    juce::RangedAudioParameter& get (const char* id) { return parameter (*processor, id); }

    // getValueForText gives a normalised value. Converting it back lets tests compare in the
    // parameter's own units, after the range has clamped and snapped it.
    float plainForText (const char* id, const char* text)
    {
        auto& p = get (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

// The fixture's parameterIds must match the processor's own order, since both are checked by index
// against the same expected ids.
TEST_F (Parameters, AreTheTwentyThreeInParameterOrderWithVersionHintOne)
{
    const auto& all = processor->getParameters();
    ASSERT_EQ (all.size(), 23);
    ASSERT_EQ (parameterIds.size(), 23u);
    const char* expected[] = { "tone", "resonance", "decay", "reverb", "sa", "thaat", "intonation", "off_notes", "a4", "spread", "variation",
                               "strike", "roll_speed", "damping", "vel_curve", "volume", "width", "room", "eq_low", "eq_high", "stroke",
                               "bend_range", "bend_time" };
    for (int i = 0; i < 23; ++i)
    {
        // An ASSERT inside the loop ends the test at the first parameter without an id, instead of
        // dereferencing null below.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (expected[i]));
        EXPECT_STREQ (parameterIds[static_cast<std::size_t> (i)], expected[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getLabel(), juce::String());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_FALSE (withId->isBoolean());
    }
}

TEST_F (Parameters, FloatRangesDefaultsAndTexts)
{
    for (const auto& c : floatCases)
    {
        // All rows run in one test, so the trace labels each failure with the row's id.
        SCOPED_TRACE (c.id);
        auto* p = &get (c.id);
        auto* asFloat = dynamic_cast<juce::AudioParameterFloat*> (p);
        ASSERT_NE (asFloat, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (c.name));
        const auto& r = p->getNormalisableRange();
        EXPECT_EQ (r.start, c.start);
        EXPECT_EQ (r.end, c.end);
        EXPECT_EQ (r.interval, c.interval);
        // Comparing bit patterns makes the skew check independent of how the float would print.
        EXPECT_EQ (std::bit_cast<std::uint32_t> (r.skew), c.skewBits);
        EXPECT_FALSE (r.symmetricSkew);
        // The stored value is snapped to the grid, which may move it by a rounding step.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue);
        // get returns the stored plain value, so this checks the state itself and not only the
        // reported default.
        EXPECT_FLOAT_EQ (asFloat->get(), c.defaultValue);

        EXPECT_EQ (p->getText (0.0f, 0), juce::String (c.startText));
        EXPECT_EQ (p->getText (1.0f, 0), juce::String (c.endText));
        EXPECT_EQ (p->getText (p->getDefaultValue(), 0), juce::String (c.defaultText));
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (c.defaultText));
        EXPECT_EQ (p->getText (0.5f, 0), juce::String (c.middleText));
    }
}

// Exact equality: normalised 0.5 must map to the default with no rounding at all, so each skew has
// to be chosen to the bit.
TEST_F (Parameters, SkewedDefaultsSitExactlyAtTheMiddleOfTheTravel)
{
    EXPECT_EQ (get ("decay").getDefaultValue(), 0.5f);
    EXPECT_EQ (get ("bend_time").getDefaultValue(), 0.5f);
    EXPECT_EQ (get ("decay").convertFrom0to1 (0.5f), 1.0f);
    EXPECT_EQ (get ("bend_time").convertFrom0to1 (0.5f), 0.8f);
}

TEST_F (Parameters, ChoiceItemsTextsAndNormalisedValues)
{
    for (const auto& c : choiceCases)
    {
        SCOPED_TRACE (c.id);
        auto* p = &get (c.id);
        auto* asChoice = dynamic_cast<juce::AudioParameterChoice*> (p);
        ASSERT_NE (asChoice, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (c.name));
        // The ASSERT stops the case before the loop below could index past the parameter's
        // choices.
        ASSERT_EQ (asChoice->choices.size(), static_cast<int> (c.items.size()));
        EXPECT_EQ (asChoice->getIndex(), 0);
        EXPECT_EQ (p->getDefaultValue(), 0.0f);
        // With thaat's 11 items, last is 10 and Kafi at index 6 sits at 0.6. A one-item list would
        // divide by zero, but every choice here has at least two.
        const auto last = static_cast<float> (c.items.size() - 1);
        for (std::size_t i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (asChoice->choices[static_cast<int> (i)], juce::String (c.items[i]));
            const auto normalised = p->convertTo0to1 (static_cast<float> (i));
            EXPECT_FLOAT_EQ (normalised, static_cast<float> (i) / last);
            EXPECT_EQ (p->getText (normalised, 0), juce::String (c.items[i]));
        }
    }
}

// The length argument has no effect: a4 asks for 4 characters and sa for 1, yet both texts come
// back whole.
TEST_F (Parameters, TextIsNeverShortened)
{
    EXPECT_EQ (get ("a4").getText (get ("a4").getDefaultValue(), 4), "440.0 Hz");
    EXPECT_EQ (get ("sa").getText (get ("sa").convertTo0to1 (1.0f), 1), "C#");
}

// Texts are rounded to the interval's decimals. -0.004 rounds to zero and must print "0.00", not
// "-0.00", while -0.006 rounds to -0.01. Strike 0.0853 shows "0.085" on its 0.001 grid.
TEST_F (Parameters, ValuesOffTheGridShowTheNearestGridPointAndNeverMinusZero)
{
    for (const char* id : { "tone", "vel_curve" })
    {
        auto& p = get (id);
        const auto& r = p.getNormalisableRange();
        EXPECT_EQ (p.getText (r.convertTo0to1 (-0.001f), 0), "0.00") << id;
        EXPECT_EQ (p.getText (r.convertTo0to1 (-0.004f), 0), "0.00") << id;
        EXPECT_EQ (p.getText (r.convertTo0to1 (-0.006f), 0), "-0.01") << id;
    }
    EXPECT_EQ (get ("strike").getText (get ("strike").getNormalisableRange().convertTo0to1 (0.0853f), 0), "0.085");
    EXPECT_EQ (get ("a4").getText (get ("a4").getNormalisableRange().convertTo0to1 (440.04f), 0), "440.0 Hz");
}

// Percent parameters read a bare number as a percentage ("60" → 0.6, "150" → 1.5), and units and
// leading spaces are ignored. Out-of-range values clamp (a4 "1000" → 466) and strike 0.1234 snaps
// to 0.123. Choice names match in any case, and an unknown name such as "Yaman" gives index 0.
TEST_F (Parameters, TypedTextGivesTheValueItShows)
{
    struct Case { const char* id; const char* text; float plain; };
    const Case cases[] = {
        { "reverb", "60 %", 0.6f },      { "reverb", "60", 0.6f },        { "reverb", "100 %", 1.0f },
        { "spread", "200 %", 2.0f },     { "spread", "150", 1.5f },       { "resonance", " 35 %", 0.35f },
        { "volume", "-6 dB", -6.0f },    { "volume", "-6.0 dB", -6.0f },  { "a4", "441.3 Hz", 441.3f },
        { "decay", "1.50x", 1.5f },      { "bend_range", "5 st", 5.0f },  { "bend_time", "0.80 s", 0.8f },
        { "strike", "0.1234", 0.123f },  { "tone", "-0.5", -0.5f },       { "a4", "1000", 466.0f },
        { "thaat", "Kafi", 6.0f },       { "thaat", "kafi", 6.0f },       { "thaat", "BHAIRAVI", 8.0f },
        { "sa", "c#", 1.0f },            { "intonation", "equal", 1.0f }, { "thaat", "Yaman", 0.0f },
        // No finite number: read as 0, then clamped into the range.
        { "volume", "nan", 0.0f },       { "volume", "inf", 0.0f },       { "volume", "-inf", 0.0f },
        { "a4", "NaN Hz", 415.0f },      { "tone", "1e400", 0.0f },       { "reverb", "abc", 0.0f },
        // An exponent of ten significant digits would overflow the reader's int; leading zeros
        // are not significant.
        { "tone", "1e9999999999", 0.0f }, { "tone", "-1E+4294967297", 0.0f },
        { "tone", "5e-00000000000000000001", 0.5f }, { "volume", "-6e000000000000", -6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- '" + c.text + "'");
        EXPECT_NEAR (plainForText (c.id, c.text), c.plain, 1.0e-5f);
    }
}

// The shown text, parsed back, must give a value that shows the same text. The value itself may
// differ, as long as it displays identically.
TEST_F (Parameters, EveryDisplayedTextReadsBackAsItself)
{
    for (auto* p : processor->getParameters())
    {
        SCOPED_TRACE (p->getName (100));
        // The positions cover both ends and off-grid points such as 0.013 and 0.999, where
        // snapping decides the text.
        for (float normalised : { 0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.77f, 0.999f, 1.0f })
        {
            const auto text = p->getText (normalised, 0);
            const auto back = p->getValueForText (text);
            ASSERT_TRUE (std::isfinite (back));
            EXPECT_EQ (p->getText (back, 0), text);
        }
    }
}

// glibc reads compiled locales from LOCPATH, so a German locale is built into a temporary
// directory and LOCPATH is set before setlocale. Without a working localedef the test is skipped
// rather than failed.
TEST_F (Parameters, TextsDoNotDependOnTheCLocale)
{
    const auto dir = juce::File::createTempFile ("velmora-locale");
    // createTempFile only yields an unused name; the directory is made here and deleted at the
    // end.
    ASSERT_TRUE (dir.createDirectory());
    const auto command = "localedef -i de_DE -f UTF-8 \"" + dir.getChildFile ("de_DE.UTF-8").getFullPathName() + "\" >/dev/null 2>&1";
    if (std::system (command.toRawUTF8()) != 0)
    {
        dir.deleteRecursively();
        GTEST_SKIP() << "localedef could not build a German locale";
    }
    ::setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    const bool switched = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    ASSERT_TRUE (switched);
    // This proves the switch took effect, so the checks below really run under a comma decimal
    // point.
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    // Texts keep a point as decimal separator, and typed "1.25 s" still reads as 1.25, whatever
    // the C locale.
    EXPECT_EQ (get ("bend_time").getText (get ("bend_time").getDefaultValue(), 0), "0.80 s");
    EXPECT_EQ (get ("a4").getText (0.5f, 0), "440.5 Hz");
    EXPECT_EQ (get ("decay").getText (1.0f, 0), "2.00x");
    EXPECT_EQ (get ("volume").getText (0.5f, 0), "-6.0 dB");
    EXPECT_NEAR (plainForText ("bend_time", "1.25 s"), 1.25f, 1.0e-6f);

    // Restores the C locale so later tests in the same process do not inherit the German one.
    std::setlocale (LC_ALL, "C");
    ::unsetenv ("LOCPATH");
    dir.deleteRecursively();
}
} // namespace velmora::test
