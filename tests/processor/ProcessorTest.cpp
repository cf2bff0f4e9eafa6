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

Layout layout (std::vector<Set> inputs, std::vector<Set> outputs)
{
    Layout l;
    for (auto& s : inputs)
        l.inputBuses.add (s);
    for (auto& s : outputs)
        l.outputBuses.add (s);
    return l;
}
} // namespace

TEST_F (Processor, NewInstanceReportsItself)
{
    EXPECT_EQ (processor->getName(), "Velmora Santoor");
    EXPECT_EQ (processor->getTailLengthSeconds(), 10.0);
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
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    processor->reset();   // no engine yet: nothing to do
}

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
    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (c.l), c.accepted) << c.what;
}

TEST_F (Processor, SnapshotOfANewInstanceHoldsTheDefaults)
{
    const auto p = processor->snapshotEngineParams();
    const EngineParams d;
    EXPECT_FLOAT_EQ (p.a4, d.a4);
    EXPECT_FLOAT_EQ (p.tone, d.tone);
    EXPECT_FLOAT_EQ (p.resonance, d.resonance);
    EXPECT_FLOAT_EQ (p.decay, d.decay);
    EXPECT_FLOAT_EQ (p.reverb, d.reverb);
    EXPECT_FLOAT_EQ (p.room, d.room);
    EXPECT_FLOAT_EQ (p.spread, d.spread);
    EXPECT_FLOAT_EQ (p.variation, d.variation);
    EXPECT_FLOAT_EQ (p.strike, d.strike);
    EXPECT_FLOAT_EQ (p.roll_speed, d.roll_speed);
    EXPECT_FLOAT_EQ (p.damping, d.damping);
    EXPECT_FLOAT_EQ (p.stroke, d.stroke);
    EXPECT_FLOAT_EQ (p.vel_curve, d.vel_curve);
    EXPECT_FLOAT_EQ (p.volume, d.volume);
    EXPECT_FLOAT_EQ (p.width, d.width);
    EXPECT_FLOAT_EQ (p.eq_low, d.eq_low);
    EXPECT_FLOAT_EQ (p.eq_high, d.eq_high);
    EXPECT_FLOAT_EQ (p.bend_range, d.bend_range);
    EXPECT_FLOAT_EQ (p.bend_time, d.bend_time);
    EXPECT_EQ (p.sa, 0);
    EXPECT_EQ (p.thaat, 0);
    EXPECT_EQ (p.intonation, 0);
    EXPECT_EQ (p.off_notes, 0);
}

TEST_F (Processor, SnapshotGivesEachFieldItsOwnParameterInPlainUnits)
{
    // Distinct values everywhere, so that a field read from the wrong parameter shows.
    struct Case { const char* id; float value; float EngineParams::*field; };
    const Case floats[] = {
        { "a4", 452.3f, &EngineParams::a4 },          { "tone", -0.37f, &EngineParams::tone },
        { "resonance", 0.91f, &EngineParams::resonance }, { "decay", 1.73f, &EngineParams::decay },
        { "reverb", 0.12f, &EngineParams::reverb },   { "room", 0.66f, &EngineParams::room },
        { "spread", 1.44f, &EngineParams::spread },   { "variation", 0.23f, &EngineParams::variation },
        { "strike", 0.157f, &EngineParams::strike },  { "roll_speed", 1.31f, &EngineParams::roll_speed },
        { "damping", 0.57f, &EngineParams::damping }, { "stroke", 0.83f, &EngineParams::stroke },
        { "vel_curve", 0.29f, &EngineParams::vel_curve }, { "volume", -7.5f, &EngineParams::volume },
        { "width", 0.35f, &EngineParams::width },     { "eq_low", 3.4f, &EngineParams::eq_low },
        { "eq_high", -8.8f, &EngineParams::eq_high }, { "bend_range", 7.0f, &EngineParams::bend_range },
        { "bend_time", 2.6f, &EngineParams::bend_time },
    };
    for (const auto& c : floats)
        setPlain (c.id, c.value);
    setPlain ("sa", 11.0f);
    setPlain ("thaat", 6.0f);
    setPlain ("intonation", 1.0f);
    setPlain ("off_notes", 1.0f);

    const auto p = processor->snapshotEngineParams();
    for (const auto& c : floats)
    {
        EXPECT_NEAR (p.*c.field, c.value, 1.0e-4f) << c.id;
        EXPECT_EQ (p.*c.field, plain (*processor, c.id)) << c.id;
    }
    EXPECT_EQ (p.sa, 11);
    EXPECT_EQ (p.thaat, 6);
    EXPECT_EQ (p.intonation, 1);
    EXPECT_EQ (p.off_notes, 1);
}

TEST_F (Processor, KeyboardQueueHoldsSixtyThreeNotes)
{
    for (int i = 0; i < 64; ++i)
        processor->queueKeyboardNote (43 + i % 40, 0.8f);
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 63);
}

TEST_F (Processor, FirstChangeAfterAPresetMarksItModifiedAndTellsOnce)
{
    ASSERT_FALSE (processor->presetDirty.load());
    setPlain ("volume", -3.0f);
    EXPECT_TRUE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 0);   // told asynchronously, on the message thread
    EXPECT_TRUE (processor->isUpdatePending());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 1);

    setPlain ("volume", -4.0f);
    setPlain ("tone", 0.5f);
    EXPECT_FALSE (processor->isUpdatePending());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 1);

    processor->stepPreset (0);   // a preset clears the flag and tells directly
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 2);
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 2);

    setPlain ("room", 0.9f);
    EXPECT_TRUE (processor->presetDirty.load());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 3);
}

TEST_F (Processor, WithoutAnEditorTheUpdateCallsNothing)
{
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
