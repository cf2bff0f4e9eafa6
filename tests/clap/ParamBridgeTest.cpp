// Parameters as the host sees them: ids, infos, values and texts with their checked entry points,
// host values applied without an echo, and JUCE-side changes queued for the host.
#include "BridgeFixture.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace velmora::test
{
namespace
{

using Messages = std::vector<std::string>;

// Each expected id is the hash h = 31·h + c run over the id's bytes from h = 0: "sa" gives 31·115
// + 97 = 3662 and "a4" gives 31·97 + 52 = 3059, so a changed hash would renumber every parameter a
// host has stored.
TEST (ParamIds, AreTheStringHashesOfTheParameterIds)
{
    EXPECT_EQ (clapIdForParameterId ("sa"), 3662u);
    EXPECT_EQ (clapIdForParameterId ("a4"), 3059u);
    EXPECT_EQ (clapIdForParameterId ("tone"), 3565938u);
    // Long ids wrap modulo 2^32.
    EXPECT_EQ (clapIdForParameterId ("bend_time"), static_cast<clap_id> (juce::String ("bend_time").hashCode()));
}

//==================================================================================================
struct Params : ::testing::Test
{
    const clap_plugin_params& params() const { return bridge.params(); }
    const clap_plugin* plugin() const { return bridge.plugin(); }

    // A refused get_info fails the test but still returns the zeroed record, so the caller's
    // checks run on zeros instead of crashing.
    clap_param_info info (uint32_t index) const
    {
        clap_param_info result {};
        EXPECT_TRUE (params().get_info (plugin(), index, &result));
        return result;
    }

    // Goes through the test host's own helper with a 64-byte buffer by default; the capacity tests
    // below call value_to_text directly to see the buffer.
    std::string text (clap_id id, double value, uint32_t capacity = 64) const
    {
        return testhost::valueToText (*bridge.instance, id, value, capacity);
    }

    // Only reports at host-misbehaving severity; messages at other severities are never compared
    // here.
    Messages hostErrors() const { return bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING); }

    // The fake processor, its CLAP instance and the recording host; gtest builds a new fixture for
    // each test, so no test sees another's calls.
    Bridge bridge;
};

// One row per parameter index; flags is the exact bitmask expected, and module is the empty string
// for a parameter without one.
struct InfoCase
{
    uint32_t index;
    const char* id;
    const char* name;
    uint32_t flags;
    const char* module;
    double defaultValue;
};

class ParamInfo : public Params, public ::testing::WithParamInterface<InfoCase> {};

// Every parameter is reported on 0..1 whatever its own range, so the bounds are fixed here; gain's
// default 24/36 is 0 dB, since the text cases below map d dB to (d + 24)/36.
TEST_P (ParamInfo, DescribesTheParameterOnTheNormalisedRange)
{
    const auto& param = GetParam();
    const auto i = info (param.index);

    EXPECT_EQ (i.id, clapIdForParameterId (param.id));
    EXPECT_STREQ (i.name, param.name);
    EXPECT_EQ (i.flags, param.flags);
    EXPECT_STREQ (i.module, param.module);
    EXPECT_EQ (i.min_value, 0.0);
    EXPECT_EQ (i.max_value, 1.0);
    EXPECT_EQ (i.default_value, param.defaultValue);
    EXPECT_NE (i.cookie, nullptr);
}

// The test names are the parameter ids.
INSTANTIATE_TEST_SUITE_P (
    FakeParameters, ParamInfo,
    ::testing::Values (
        InfoCase { 0, "gain", "Gain", CLAP_PARAM_IS_AUTOMATABLE, "", static_cast<double> (24.0f / 36.0f) },
        InfoCase { 1, "mode", "Mode", CLAP_PARAM_IS_AUTOMATABLE, "", 0.0 },
        InfoCase { 2, "toggle", "Toggle", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, "", 0.0 },
        InfoCase { 3, "size", "Size", CLAP_PARAM_IS_AUTOMATABLE, "Effects/Reverb", 0.25 }),
    [] (const auto& info) { return std::string (info.param.id); });

// Cookies differ between parameters and stay the same across calls for one index.
TEST_F (Params, CountAndCookiesAreOnePerParameter)
{
    EXPECT_EQ (params().count (plugin()), 4u);
    EXPECT_NE (info (0).cookie, info (1).cookie);
    EXPECT_EQ (info (2).cookie, info (2).cookie);
}

// Index 4 is one past the last of the four parameters; the message quotes both the index and the
// count.
TEST_F (Params, GetInfoRefusesAnIndexPastTheEnd)
{
    clap_param_info i {};
    EXPECT_FALSE (params().get_info (plugin(), 4, &i));
    EXPECT_EQ (hostErrors(), Messages { "called clap_plugin_params.info with an index out of bounds: 4 >= 4" });

    bridge.host.clearRecord();
    // On the audio thread info still answers, but two reports follow: info's own and then one for
    // count, which the info call reaches on its way to its bounds check.
    bridge.host.onAudioThread ([&] { EXPECT_TRUE (params().get_info (plugin(), 0, &i)); });
    EXPECT_EQ (hostErrors(),
               (Messages { "Host called the method clap_plugin_params.info() on wrong thread! It must be called on main thread!",
                           "Host called the method clap_plugin_params.count() on wrong thread! It must be called on main thread!" }));
}

// 0.25 is exact in float, so the value widened to double compares equal.
TEST_F (Params, ValuesAreTheNormalisedParameterValues)
{
    bridge.processor->gain->setValueNotifyingHost (0.25f);
    double value = -1.0;
    EXPECT_TRUE (params().get_value (plugin(), bridge.idOf ("gain"), &value));
    EXPECT_EQ (value, 0.25);

    // An unknown id gives false and one report quoting the id.
    EXPECT_FALSE (params().get_value (plugin(), 12345, &value));
    EXPECT_EQ (hostErrors(), Messages { "clap_plugin_params.value called with invalid param_id: 12345" });
}

//==================================================================================================
TEST_F (Params, ValueToTextGivesTheParametersOwnText)
{
    // 0.5 on gain is 0.5·36 − 24 = -6 dB; on mode it is the middle of three choices.
    EXPECT_EQ (text (bridge.idOf ("gain"), 0.5), "-6.0 dB");
    EXPECT_EQ (text (bridge.idOf ("mode"), 0.5), "Hard");
    EXPECT_EQ (text (bridge.idOf ("mode"), 1.0), "Ünïcode");
    EXPECT_EQ (text (bridge.idOf ("toggle"), 1.0), "On");
}

struct TextCapacityCase
{
    const char* id;
    double value;
    // Counts the terminating zero, so capacity n leaves room for n − 1 text bytes.
    uint32_t capacity;
    const char* expected;
};

class ValueToTextCapacity : public Params, public ::testing::WithParamInterface<TextCapacityCase> {};

TEST_P (ValueToTextCapacity, CutsAtACharacterAndAlwaysTerminates)
{
    const auto& param = GetParam();
    // Filled with 'x' so that any byte written past the capacity shows up.
    char buffer[16];
    std::memset (buffer, 'x', sizeof (buffer));

    ASSERT_TRUE (params().value_to_text (plugin(), bridge.idOf (param.id), param.value, buffer, param.capacity));
    EXPECT_STREQ (buffer, param.expected);
    // With the terminator inside the capacity, buffer[capacity] is the first byte that must stay
    // untouched.
    EXPECT_EQ (buffer[param.capacity], 'x') << "nothing written past the capacity";
}

// "Ünïcode" is 9 UTF-8 bytes (Ü and ï take two each), so capacity 10 fits it with its terminator
// exactly and capacity 4 keeps the three bytes "-6.".
INSTANTIATE_TEST_SUITE_P (
    Capacities, ValueToTextCapacity,
    ::testing::Values (TextCapacityCase { "gain", 0.5, 4, "-6." },   // "-6.0 dB" in four bytes
                       TextCapacityCase { "gain", 0.5, 2, "-" },
                       TextCapacityCase { "mode", 1.0, 3, "\xc3\x9c" }, // the two bytes of the first letter
                       TextCapacityCase { "mode", 1.0, 2, "" },          // half a letter is no letter
                       TextCapacityCase { "mode", 1.0, 10, "Ünïcode" }));

struct RefusalCase
{
    const char* label;
    // Zero stands for gain so that its id, known only at run time, can be used in the table.
    clap_id id; // 0: the id of "gain"
    double value;
    // Passes nullptr instead of the buffer.
    bool nullBuffer;
    uint32_t capacity;
    const char* message;
};

class ValueToTextRefusal : public Params, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P (ValueToTextRefusal, IsReportedAndFails)
{
    const auto& param = GetParam();
    char buffer[32] = {};
    // Each case breaks one rule and expects exactly one report.
    const auto id = param.id != 0 ? param.id : bridge.idOf ("gain");

    EXPECT_FALSE (params().value_to_text (plugin(), id, param.value, param.nullBuffer ? nullptr : buffer, param.capacity));
    EXPECT_EQ (hostErrors(), Messages { param.message });
}

// invalidIdFirst also passes a null buffer and capacity 0, yet only the id is reported, so the id
// is checked before the pointer and capacity; capacity 1 is refused too, since one byte holds only
// the terminator.
INSTANTIATE_TEST_SUITE_P (
    Checks, ValueToTextRefusal,
    ::testing::Values (
        RefusalCase { "invalidIdFirst", 99, 0.5, true, 0, "clap_plugin_params.value_to_text called with invalid param_id: 99" },
        RefusalCase { "nullBuffer", 0, 0.5, true, 32, "clap_plugin_params.value_to_text called with a null display pointer" },
        RefusalCase { "capacityZero", 0, 0.5, false, 0,
                      "clap_plugin_params.value_to_text called with a empty buffer (less than one character)" },
        RefusalCase { "capacityOne", 0, 0.5, false, 1,
                      "clap_plugin_params.value_to_text called with a empty buffer (less than one character)" },
        RefusalCase { "notANumber", 0, std::numeric_limits<double>::quiet_NaN(), false, 32,
                      "clap_plugin_params.value_to_text called with a value that is not a finite number" },
        RefusalCase { "infinite", 0, -std::numeric_limits<double>::infinity(), false, 32,
                      "clap_plugin_params.value_to_text called with a value that is not a finite number" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
struct TextToValueCase
{
    const char* id;
    const char* text;
    bool accepted;
    // Compared only when the text is accepted.
    double value;
};

class TextToValue : public Params, public ::testing::WithParamInterface<TextToValueCase> {};

TEST_P (TextToValue, UsesTheParametersParserAndRefusesUnreadableText)
{
    const auto& param = GetParam();
    // -1 is the sentinel that a refusal must leave in place.
    double value = -1.0;

    EXPECT_EQ (params().text_to_value (plugin(), bridge.idOf (param.id), param.text, &value), param.accepted);
    EXPECT_EQ (value, param.accepted ? param.value : -1.0) << "a refusal leaves the value alone";
    // A refused text is a normal answer, not host misbehaviour, so nothing is logged.
    EXPECT_TRUE (hostErrors().empty());
}

// Gain reads a number with leading spaces and an optional unit and clamps it: "99 dB" gives 1.0,
// ".5e1" is 5 dB and gives (5 + 24)/36; no number, "nan" or a sign apart from its digits is
// refused. Mode matches a whole choice name in any case, so "hard" passes while "Hardly" and the
// index "1" do not.
INSTANTIATE_TEST_SUITE_P (
    Texts, TextToValue,
    ::testing::Values (
        TextToValueCase { "gain", "-6 dB", true, 0.5 },
        TextToValueCase { "gain", "  -6.0", true, 0.5 },
        TextToValueCase { "gain", "+12", true, 1.0 },
        TextToValueCase { "gain", "99 dB", true, 1.0 },
        TextToValueCase { "gain", ".5e1", true, static_cast<double> ((5.0f + 24.0f) / 36.0f) },
        TextToValueCase { "gain", "dB", false, 0.0 },
        TextToValueCase { "gain", "", false, 0.0 },
        TextToValueCase { "gain", "nan", false, 0.0 },
        TextToValueCase { "gain", "- 6", false, 0.0 },
        TextToValueCase { "mode", "Hard", true, 0.5 },
        TextToValueCase { "mode", "Soft", true, 0.0 },
        TextToValueCase { "mode", "Ünïcode", true, 1.0 },
        TextToValueCase { "mode", "hard", true, 0.5 },
        TextToValueCase { "mode", "Hardly", false, 0.0 },
        TextToValueCase { "mode", "Bright", false, 0.0 },
        TextToValueCase { "mode", "1", false, 0.0 },
        TextToValueCase { "toggle", "On", true, 1.0 }));

// Each call breaks one more rule than the last: id 7 with a null text reports only the id, so the
// checks run id, text pointer, value pointer.
TEST_F (Params, TextToValueChecksInOrder)
{
    double value = 0.0;
    EXPECT_FALSE (params().text_to_value (plugin(), 7, nullptr, &value));
    EXPECT_FALSE (params().text_to_value (plugin(), bridge.idOf ("gain"), nullptr, &value));
    EXPECT_FALSE (params().text_to_value (plugin(), bridge.idOf ("gain"), "1", nullptr));

    EXPECT_EQ (hostErrors(), (Messages { "clap_plugin_params.text_to_value called with invalid param_id: 7",
                                         "clap_plugin_params.text_to_value called with a null display pointer",
                                         "clap_plugin_params.text_to_value called with a null value pointer" }));
}

//==================================================================================================
// Host values to the parameters

struct CountingListener final : juce::AudioProcessorParameter::Listener
{
    // Counts every value notification, whatever the value and whichever thread calls.
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    std::atomic<int> changes { 0 };
};

struct HostValues : Params
{
    // Every HostValues test starts active and processing, so its process calls are valid.
    void SetUp() override { bridge.activateAndStart(); }

    // The events the next block hands to the host; valid until the next call.
    std::vector<const clap_event_header*> eventsBack()
    {
        // A 16-frame block with no input; whatever the wrapper had queued for the host comes out
        // in it.
        EventList none;
        back.clear();
        bridge.process (16, none, back);
        std::vector<const clap_event_header*> headers;

        // The pointers point into back, which the next call clears.
        for (size_t i = 0; i < back.size(); ++i)
            headers.push_back (&back[i]);

        return headers;
    }

    EventList in;
    OutputEvents out;
    // Kept apart from out so that a test's own block and the following one are read separately.
    OutputEvents back;
};

TEST_F (HostValues, ANewValueChangesTheParameterWithoutAnEcho)
{
    CountingListener listener;
    bridge.processor->mode->addListener (&listener);

    // 1.0 on mode is the last of three choices, index 2.
    in.paramValue (0, bridge.idOf ("mode"), 1.0);
    bridge.process (16, in, out);

    EXPECT_EQ (bridge.processor->mode->getIndex(), 2);
    // The parameter changes once, yet nothing goes out in this block, no flush is asked for and
    // the next block is empty too: the host's own value is not sent back to it.
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (out.size(), 0u);
    EXPECT_EQ (bridge.host.count ("params.request_flush"), 0);
    EXPECT_TRUE (eventsBack().empty());
    bridge.processor->mode->removeListener (&listener);
}

TEST_F (HostValues, TheCurrentValueChangesNothing)
{
    CountingListener listener;
    bridge.processor->gain->addListener (&listener);

    // The host sends gain's current value.
    in.paramValue (0, bridge.idOf ("gain"), static_cast<double> (static_cast<juce::AudioProcessorParameter&> (*bridge.processor->gain).getValue()));
    bridge.process (16, in, out);

    // An equal value causes no notification at all.
    EXPECT_EQ (listener.changes, 0);
    EXPECT_EQ (out.size(), 0u);
    bridge.processor->gain->removeListener (&listener);
}

TEST_F (HostValues, ValuesThatAreNoNumberAreIgnored)
{
    in.paramValue (0, bridge.idOf ("gain"), std::numeric_limits<double>::quiet_NaN());
    bridge.process (16, in, out);
    // The NaN is dropped and gain keeps its 0 dB default.
    EXPECT_EQ (bridge.processor->gain->get(), 0.0f);
}

TEST_F (HostValues, TheCookieIsUsedOnlyWhenItIsOneOfOurs)
{
    // info (1) is mode's record.
    const auto modeCookie = info (1).cookie;
    int foreign = 0;

    // Our cookie decides even when the id names another parameter.
    in.paramValue (0, bridge.idOf ("gain"), 1.0, modeCookie);
    // A cookie that is not ours is not followed: the id decides.
    in.paramValue (0, bridge.idOf ("size"), 1.0, &foreign);
    // An unknown id with a foreign cookie changes nothing.
    in.paramValue (0, 424242, 1.0, &foreign);
    // All three events arrive in one block.
    bridge.process (16, in, out);

    // Mode went to index 2 through its cookie while gain stayed at 0 dB; parameter 3, size, went
    // to 1.0 through its id.
    EXPECT_EQ (bridge.processor->mode->getIndex(), 2);
    EXPECT_EQ (bridge.processor->gain->get(), 0.0f);
    EXPECT_EQ (bridge.processor->getParameters()[3]->getValue(), 1.0f);
}

TEST_F (HostValues, AChangeOnAnotherThreadIsNotTakenForTheHostsEcho)
{
    // While the audio thread delivers a host value to "gain", the main thread turns "mode" as an
    // editor would. The host must hear about "mode".
    std::mutex lock;
    // The flags hand control back and forth between the audio thread and the main thread under one
    // mutex.
    std::condition_variable signal;
    bool hostValueInFlight = false;
    bool editorDone = false;

    struct Blocking final : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onChange;
        void parameterValueChanged (int, float) override { onChange(); }
        void parameterGestureChanged (int, bool) override {}
    } blocking;

    // Runs inside gain's change on the audio thread: it signals that the host value is being
    // applied and then blocks until the main thread has finished, holding the wrapper inside that
    // window.
    blocking.onChange = [&]
    {
        std::unique_lock<std::mutex> guard (lock);
        hostValueInFlight = true;
        signal.notify_all();
        signal.wait (guard, [&] { return editorDone; });
    };
    bridge.processor->gain->addListener (&blocking);

    in.paramValue (0, bridge.idOf ("gain"), 1.0);
    // The host value is applied on a separate thread standing in for the audio thread.
    std::thread audio ([&] { bridge.process (16, in, out); });

    {
        std::unique_lock<std::mutex> guard (lock);
        // Waits until the audio thread is inside gain's change.
        signal.wait (guard, [&] { return hostValueInFlight; });
    }

    // Mode changes while gain's host value is still in flight.
    bridge.processor->mode->setValueNotifyingHost (0.5f);

    {
        const std::lock_guard<std::mutex> guard (lock);
        editorDone = true;
    }
    // Lets the audio thread finish its block.
    signal.notify_all();
    audio.join();
    bridge.processor->gain->removeListener (&blocking);

    const auto back = eventsBack();
    // Exactly one event returns: gain's host value is not echoed, and mode's change is not
    // mistaken for that echo.
    ASSERT_EQ (back.size(), 1u);
    const auto& value = *reinterpret_cast<const clap_event_param_value*> (back[0]);
    EXPECT_EQ (value.param_id, bridge.idOf ("mode"));
    EXPECT_EQ (value.value, 0.5);
}

//==================================================================================================
// JUCE-side changes to the host

TEST_F (HostValues, AnEditorGestureReachesTheHostInOrderAtTimeZero)
{
    // One editor gesture carrying two values.
    auto& gain = *bridge.processor->gain;
    gain.beginChangeGesture();
    gain.setValueNotifyingHost (0.75f);
    gain.setValueNotifyingHost (0.8f);
    gain.endChangeGesture();

    // Each of the four events asks the host for a flush.
    EXPECT_EQ (bridge.host.count ("params.request_flush"), 4);

    const auto back = eventsBack();
    ASSERT_EQ (back.size(), 4u);

    // Begin, both values and end, in the order they were made.
    const uint16_t types[] = { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END };

    for (size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ (back[i]->type, types[i]);
        EXPECT_EQ (back[i]->time, 0u);
        EXPECT_EQ (back[i]->space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ (back[i]->flags, 0u);
    }

    // 20 bytes is the size of the gesture event record.
    EXPECT_EQ (back[0]->size, 20u);
    EXPECT_EQ (reinterpret_cast<const clap_event_param_gesture*> (back[0])->param_id, bridge.idOf ("gain"));

    const auto& value = *reinterpret_cast<const clap_event_param_value*> (back[2]);
    // 56 bytes is the size of the value event record.
    EXPECT_EQ (value.header.size, 56u);
    EXPECT_EQ (value.param_id, bridge.idOf ("gain"));
    EXPECT_EQ (value.value, static_cast<double> (0.8f));
    EXPECT_EQ (value.cookie, nullptr);
    // -1 in note_id, port_index, channel and key addresses the parameter as a whole.
    EXPECT_EQ (value.note_id, -1);
    EXPECT_EQ (value.port_index, -1);
    EXPECT_EQ (value.channel, -1);
    EXPECT_EQ (value.key, -1);
}

TEST_F (HostValues, TheQueueHoldsAtMost65535Events)
{
    auto& gain = *bridge.processor->gain;

    // The values alternate so that each call is a real change and queues an event.
    for (int i = 0; i < 65536; ++i)
        gain.setValueNotifyingHost ((i % 2) == 0 ? 0.1f : 0.2f);

    // All 65536 calls ask for a flush, including the one whose event was not kept.
    EXPECT_EQ (bridge.host.count ("params.request_flush"), 65536) << "a dropped event still asks for a flush";

    EventList none;
    bridge.process (16, none, back);
    // One event is lost: the last kept, index 65534, is an even call and holds 0.1, and the
    // dropped call 65535 held 0.2.
    ASSERT_EQ (back.size(), 65535u);
    EXPECT_EQ (back.as<clap_event_param_value> (65534).value, static_cast<double> (0.1f));

    // Drained, the queue takes events again.
    gain.setValueNotifyingHost (0.3f);
    // After the block has drained it, the queue takes events again.
    EXPECT_EQ (eventsBack().size(), 1u);
}

TEST_F (HostValues, EventsTheHostRefusesAreLost)
{
    auto& gain = *bridge.processor->gain;
    gain.setValueNotifyingHost (0.1f);
    gain.setValueNotifyingHost (0.2f);

    // An output list that accepts one event: the second is refused and counted.
    OutputEvents full (1);
    EventList none;
    bridge.process (16, none, full);
    EXPECT_EQ (full.size(), 1u);
    EXPECT_EQ (full.refused(), 1u);
    // The refused event is not queued again.
    EXPECT_TRUE (eventsBack().empty());
}

//==================================================================================================
TEST (ParamFlush, WhileInactiveRunsOnTheMainThreadAndAppliesValues)
{
    Bridge bridge;
    // Queued before the flush, to be sent through it.
    bridge.processor->toggle->setValueNotifyingHost (1.0f);

    EventList in;
    OutputEvents out;
    in.paramValue (0, bridge.idOf ("gain"), 0.5);
    in.noteOn (3, 60, 1.0);
    // A flush on the main thread while inactive.
    bridge.instance->flush (in, out);

    // 0.5 on gain is -6 dB.
    EXPECT_EQ (bridge.processor->gain->get(), -6.0f);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out.as<clap_event_param_value> (0).param_id, bridge.idOf ("toggle"));
    // Nothing is reported at any severity: this flush is on the right thread.
    EXPECT_TRUE (bridge.host.logMessages().empty());

    // Activation starts with no MIDI waiting.
    bridge.activateAndStart();
    EventList none;
    bridge.process (16, none, out);
    // The note-on given to the inactive flush is dropped, so the first block after activation has
    // no MIDI.
    EXPECT_TRUE (bridge.processor->blocks.back().midi.empty());
}

TEST (ParamFlush, WhileActiveBelongsOnTheAudioThread)
{
    Bridge bridge;
    bridge.activateAndStart();
    bridge.host.clearRecord();

    EventList in;
    OutputEvents out;
    in.noteOn (3, 60, 1.0);
    // Called from the test thread, not the audio thread, while active.
    bridge.instance->flush (in, out);
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               Messages { "Host called the method clap_plugin_params.flush() on wrong thread! It must be called on audio thread!" });

    in.clear();
    bridge.process (16, in, out);
    ASSERT_EQ (bridge.processor->blocks.back().midi.size(), 1u);
    // The note-on is still kept and reaches the next block at its frame 3.
    EXPECT_EQ (bridge.processor->blocks.back().midi[0].position, 3);
}

TEST (ParamFlush, AHostWithoutParamsGetsNoRequestsButStillTheEvents)
{
    HostOptions options;
    // The host offers no params extension.
    options.params = Offer::none;
    Bridge bridge (options);
    bridge.processor->gain->setValueNotifyingHost (0.5f);

    EventList in;
    OutputEvents out;
    bridge.instance->flush (in, out);
    // The flush still delivers the queued value, though no flush was asked for.
    EXPECT_EQ (out.size(), 1u);
    EXPECT_EQ (bridge.host.count ("params.request_flush"), 0);
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

TEST (ParamFlush, APartialHostParamsIsReportedAtEveryRequest)
{
    HostOptions options;
    // The host offers params without all its functions.
    options.params = Offer::partial;
    Bridge bridge (options);
    bridge.processor->gain->setValueNotifyingHost (0.5f);
    bridge.processor->gain->setValueNotifyingHost (0.6f);

    // Each of the two changes is reported again, and no flush is asked for.
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               (Messages { "clap_host_params is partially implemented", "clap_host_params is partially implemented" }));
    EXPECT_EQ (bridge.host.count ("params.request_flush"), 0);
}

} // namespace
} // namespace velmora::test
