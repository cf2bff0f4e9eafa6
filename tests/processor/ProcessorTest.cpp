// The processor object: what it reports, bus layouts, the snapshot, the keyboard queue and the
// modified-preset signal.
#include "ProcessorFixture.h"

namespace velmora::test
{
namespace
{
using Processor = WithProcessor;

using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a bus layout from input and output channel sets, in the order given, so that each case
// below fits on one line; an empty list gives no bus in that direction.
Layout layout (std::vector<Set> inputs, std::vector<Set> outputs)
{
    Layout l;
    for (auto& s : inputs)
        l.inputBuses.add (s);
    for (auto& s : outputs)
        l.outputBuses.add (s);
    return l;
}

// Each snapshot field with its parameter, the parameter's default and a value that no other field
// gets, so that a field read from the wrong parameter shows.
struct FloatField
{
    const char* id;
    // A pointer to a member of EngineParams, so that one loop can read the matching field out of
    // any snapshot with p.*c.field.
    float EngineParams::*field;
    float defaultValue;
    float distinctValue;
};

// Each distinctValue differs from its own default and from every other row's distinct value, so a
// snapshot field wired to the wrong parameter shows a value that belongs to another row.
const FloatField floatFields[] = {
    { "a4", &EngineParams::a4, 440.0f, 452.3f },
    { "tone", &EngineParams::tone, 0.0f, -0.37f },
    { "resonance", &EngineParams::resonance, 0.6f, 0.91f },
    { "decay", &EngineParams::decay, 1.0f, 1.73f },
    { "reverb", &EngineParams::reverb, 0.2f, 0.12f },
    { "room", &EngineParams::room, 0.4f, 0.66f },
    { "spread", &EngineParams::spread, 1.0f, 1.44f },
    { "variation", &EngineParams::variation, 0.7f, 0.23f },
    { "strike", &EngineParams::strike, 0.085f, 0.157f },
    { "roll_speed", &EngineParams::roll_speed, 1.0f, 1.31f },
    { "damping", &EngineParams::damping, 0.0f, 0.57f },
    { "stroke", &EngineParams::stroke, 0.4f, 0.83f },
    { "vel_curve", &EngineParams::vel_curve, 0.0f, 0.29f },
    { "volume", &EngineParams::volume, 0.0f, -7.5f },
    { "width", &EngineParams::width, 0.8f, 0.35f },
    { "eq_low", &EngineParams::eq_low, 0.0f, 3.4f },
    { "eq_high", &EngineParams::eq_high, 0.0f, -8.8f },
    { "bend_range", &EngineParams::bend_range, 2.0f, 7.0f },
    { "bend_time", &EngineParams::bend_time, 0.8f, 2.6f },
};

struct ChoiceField
{
    const char* id;
    std::int32_t EngineParams::*field;
    std::int32_t distinctIndex;   // the default is item 0
};

// Each distinctIndex is above zero, so it differs from the default item 0 and a choice left at its
// default cannot pass.
const ChoiceField choiceFields[] = {
    { "sa", &EngineParams::sa, 11 },
    { "thaat", &EngineParams::thaat, 6 },
    { "intonation", &EngineParams::intonation, 1 },
    { "off_notes", &EngineParams::off_notes, 1 },
};
// The tables must cover 23 parameters together, the same 23 ids that automateEveryParameter sends
// in the reliability test; a row added to or dropped from either table breaks compilation here.
static_assert (std::size (floatFields) + std::size (choiceFields) == 23);
} // namespace

TEST_F (Processor, NewInstanceReportsItself)
{
    EXPECT_EQ (processor->getName(), "Velmora Santoor");
    EXPECT_EQ (processor->getTailLengthSeconds(), 10.0);
    // There is a single program, and asking for the name of index 5, which is out of range, still
    // gives an empty string.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), juce::String());
    EXPECT_EQ (processor->getProgramName (5), juce::String());
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (processor->uiScale.load(), 0.8f);
    EXPECT_FALSE (processor->isUpdatePending());
    // There are no inputs and one output bus named "Output" with two channels.
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    processor->reset();   // no engine yet: nothing to do
}

// Only the first output bus is judged. It must be exactly stereo, and any input must be disabled
// or absent; the last case shows that a mono second bus does not matter.
TEST_F (Processor, AcceptsOnlyAStereoOutputWithoutInput)
{
    struct Case { const char* what; Layout l; bool accepted; };
    const Case cases[] = {
        { "stereo out", layout ({}, { Set::stereo() }), true },
        { "disabled input, stereo out", layout ({ Set::disabled() }, { Set::stereo() }), true },
        { "stereo in", layout ({ Set::stereo() }, { Set::stereo() }), false },
        { "mono in", layout ({ Set::mono() }, { Set::stereo() }), false },
        { "mono out", layout ({}, { Set::mono() }), false },
        { "5.1 out", layout ({}, { Set::create5point1() }), false },
        { "two discrete", layout ({}, { Set::discreteChannels (2) }), false },
        { "disabled out", layout ({}, { Set::disabled() }), false },
        { "no output bus", layout ({}, {}), false },
        { "second output bus ignored", layout ({}, { Set::stereo(), Set::mono() }), true },
    };
    // The streamed c.what labels each failing case, because the loop would otherwise report only
    // the line number.
    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (c.l), c.accepted) << c.what;
}

TEST_F (Processor, SnapshotOfANewInstanceHoldsTheDefaults)
{
    const auto p = processor->snapshotEngineParams();
    // The snapshot is compared both with a default-built EngineParams and with the table's
    // defaults, so the struct's defaults, the parameters' defaults and the table must all agree.
    const EngineParams d;
    for (const auto& c : floatFields)
    {
        EXPECT_FLOAT_EQ (p.*c.field, d.*c.field) << c.id;
        EXPECT_FLOAT_EQ (p.*c.field, c.defaultValue) << c.id;
    }
    for (const auto& c : choiceFields)
        EXPECT_EQ (p.*c.field, 0) << c.id;
}

TEST_F (Processor, SnapshotGivesEachFieldItsOwnParameterInPlainUnits)
{
    // setPlain maps each plain value into 0..1 through the parameter's own range before setting
    // it, which is the path a host value takes.
    for (const auto& c : floatFields)
        setPlain (c.id, c.distinctValue);
    for (const auto& c : choiceFields)
        setPlain (c.id, static_cast<float> (c.distinctIndex));

    const auto p = processor->snapshotEngineParams();
    for (const auto& c : floatFields)
    {
        // A tolerance is allowed because the value went through the normalised 0..1 form and back.
        // The exact comparison on the next line shows that the snapshot holds the parameter's
        // stored plain value unchanged.
        EXPECT_NEAR (p.*c.field, c.distinctValue, 1.0e-4f) << c.id;
        EXPECT_EQ (p.*c.field, plain (*processor, c.id)) << c.id;
    }
    for (const auto& c : choiceFields)
        EXPECT_EQ (p.*c.field, c.distinctIndex) << c.id;
}

TEST_F (Processor, KeyboardQueueHoldsSixtyThreeNotes)
{
    // This queues 64 notes on keys 43 to 82. Only 63 are held, so the 64th is refused.
    for (int i = 0; i < 64; ++i)
        processor->queueKeyboardNote (43 + i % 40, 0.8f);
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 63);
}

TEST_F (Processor, FirstChangeAfterAPresetMarksItModifiedAndTellsOnce)
{
    ASSERT_FALSE (processor->presetDirty.load());
    // The first change after a preset sets presetDirty at once, but it only schedules the
    // callback.
    setPlain ("volume", -3.0f);
    EXPECT_TRUE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 0);   // told asynchronously, on the message thread
    EXPECT_TRUE (processor->isUpdatePending());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 1);

    // While the flag is already set, further changes to any parameter post no second update, so
    // the editor hears once per modification.
    setPlain ("volume", -4.0f);
    setPlain ("tone", 0.5f);
    EXPECT_FALSE (processor->isUpdatePending());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 1);

    // stepPreset clears the flag and calls onPresetChanged synchronously, which leaves nothing
    // pending for deliverUpdate.
    processor->stepPreset (0);   // a preset clears the flag and tells directly
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 2);
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 2);

    // With the flag cleared, the next change marks the preset again and one more asynchronous call
    // follows.
    setPlain ("room", 0.9f);
    EXPECT_TRUE (processor->presetDirty.load());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 3);
}

TEST_F (Processor, WithoutAnEditorTheUpdateCallsNothing)
{
    // With no callback set, delivering the update must skip the call and still clear the pending
    // state.
    processor->onPresetChanged = nullptr;
    setPlain ("volume", -3.0f);
    EXPECT_TRUE (processor->presetDirty.load());
    deliverUpdate (*processor);
    EXPECT_FALSE (processor->isUpdatePending());
}

TEST_F (Processor, HasAnEditor)
{
    // The editor itself is tested with the editor.
    EXPECT_TRUE (processor->hasEditor());
}
} // namespace velmora::test
