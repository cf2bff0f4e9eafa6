// Extension discovery and the guards in front of every extension entry point: thread checks with
// their dotted names, calls before init, render mode, latency, tail and timers.
#include "BridgeFixture.h"

#include <cmath>
#include <limits>
#include <set>

namespace velmora::test
{
namespace
{

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Messages = std::vector<std::string>;

//==================================================================================================
TEST (ExtensionTable, EveryOfferedIdHasItsOwnRecordAndTheDraftAliasSharesIt)
{
    // Collecting the returned pointers in a set collapses any ids that share one record, so the
    // size check after the loop fails if two of these extensions hand back the same pointer.
    Bridge bridge;
    const auto* plugin = bridge.plugin();
    std::set<const void*> records;

    // All ten ids must resolve to a non-null record; the count of 10 on the set then only holds if
    // every record is distinct.
    for (const char* id : { "clap.state", "clap.render", "clap.track-info/1", "clap.latency", "clap.audio-ports", "clap.params",
                            "clap.note-ports", "clap.note-name", "clap.timer-support", "clap.tail" })
    {
        const auto* record = plugin->get_extension (plugin, id);
        EXPECT_NE (record, nullptr) << id;
        records.insert (record);
    }

    EXPECT_EQ (records.size(), 10u) << "one record per extension";
    // The draft track-info id must return the very same pointer as the final id, not an equal but
    // separate record, which is why it stays out of the set count above.
    EXPECT_EQ (plugin->get_extension (plugin, "clap.track-info.draft/1"), plugin->get_extension (plugin, "clap.track-info/1"));
    // Asking for known ids logs nothing at all, not even at a level below error.
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

TEST (ExtensionTable, IdsNotOfferedGiveNull)
{
    // The ids below cover matching that must be exact: wrong case, a trailing space, a version
    // suffix that differs or is missing, draft spellings that are not offered, and the empty id.
    Bridge bridge;
    const auto* plugin = bridge.plugin();

    // "clap.gui" is offered only by a processor with an editor, which this one is not.
    for (const char* id : { "clap.gui", "clap.state-context/2", "clap.preset-load/2", "clap.preset-load.draft/2",
                            "clap.audio-ports-activation/2", "clap.audio-ports-activation/draft-2", "clap.audio-ports-config",
                            "clap.surround/4", "clap.configurable-audio-ports/1", "clap.param-indication/4",
                            "clap.param-indication.draft/4", "clap.remote-controls/2", "clap.remote-controls.draft/2",
                            "clap.thread-pool", "clap.posix-fd-support", "clap.voice-info", "clap.context-menu/1",
                            "clap.context-menu.draft/0", "clap.state.draft", "CLAP.STATE", "clap.state ", "clap.tail/1",
                            "clap.track-info", "clap.log", "" })
        EXPECT_EQ (plugin->get_extension (plugin, id), nullptr) << id;

    // Unlike a null id, an unknown or empty id is answered with null and no report.
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

TEST (ExtensionTable, EveryRecordIsComplete)
{
    Bridge bridge;
    // The instance's typed accessors hand out the same records that get_extension returns.
    const auto& i = *bridge.instance;

    // Every slot a host may call must be filled, because a host calls these through the pointer
    // without checking it first.
    ASSERT_NE (i.state(), nullptr);
    EXPECT_TRUE (i.state()->save != nullptr && i.state()->load != nullptr);
    EXPECT_TRUE (i.render()->has_hard_realtime_requirement != nullptr && i.render()->set != nullptr);
    EXPECT_NE (i.trackInfo()->changed, nullptr);
    EXPECT_NE (i.latency()->get, nullptr);
    EXPECT_NE (i.tail()->get, nullptr);
    EXPECT_TRUE (i.audioPorts()->count != nullptr && i.audioPorts()->get != nullptr);
    EXPECT_TRUE (i.notePorts()->count != nullptr && i.notePorts()->get != nullptr);
    EXPECT_TRUE (i.noteName()->count != nullptr && i.noteName()->get != nullptr);
    EXPECT_NE (i.timerSupport()->on_timer, nullptr);
}

TEST (ExtensionTable, ANullIdIsReportedAndGivesNull)
{
    Bridge bridge;
    // A null id yields null and exactly one error naming the entry point, and nothing more.
    EXPECT_EQ (bridge.plugin()->get_extension (bridge.plugin(), nullptr), nullptr);
    EXPECT_EQ (bridge.hostErrors(), Messages { "clap_plugin.get_extension called with a null id" });
}

TEST (ExtensionTable, AnyThreadMayAskAndNothingIsReported)
{
    Bridge bridge;
    const void* fromAudio = nullptr;
    // get_extension is asked from the audio thread; it has no main-thread check, so nothing is
    // logged and the pointer equals the one the instance exposes.
    bridge.host.onAudioThread ([&] { fromAudio = bridge.plugin()->get_extension (bridge.plugin(), "clap.state"); });

    EXPECT_EQ (fromAudio, bridge.instance->state());
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

//==================================================================================================
// Each entry point checks the thread with its own dotted name, and goes on.

struct ThreadCase
{
    // Becomes the test instance's name, so it must be unique within the suite and usable as a
    // gtest name.
    const char* label;
    // Runs entirely on the audio thread, so every main-thread check reached inside it fires.
    std::function<void (Bridge&)> call;
    // The dotted entry point names expected in the reports, in the order the checks fire.
    Messages names;
};

class ExtensionOnWrongThread : public ::testing::TestWithParam<ThreadCase> {};

TEST_P (ExtensionOnWrongThread, IsReportedWithTheEntryPointsNameAndTheCallGoesOn)
{
    Bridge bridge;
    // The whole call, including any setup it does, runs on the audio thread.
    bridge.host.onAudioThread ([&] { GetParam().call (bridge); });

    Messages expected;

    // One report per expected name, in order, each built from the same fixed wrong-thread wording.
    for (const auto& name : GetParam().names)
        expected.push_back ("Host called the method " + name + "() on wrong thread! It must be called on main thread!");

    // The exact list shows each check fires once per entry point reached and the call still
    // returns its normal answer, as the lambdas assert.
    EXPECT_EQ (bridge.hostErrors(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    MainThreadEntryPoints, ExtensionOnWrongThread,
    ::testing::Values (
        ThreadCase { "stateSave",
                     [] (Bridge& b)
                     {
                         testhost::MemoryOStream stream;
                         // Save still returns true: the thread check reports and then goes on.
                         EXPECT_TRUE (b.instance->state()->save (b.plugin(), stream.clapStream()));
                     },
                     { "clap_plugin_state.save" } },
        ThreadCase { "stateLoad",
                     [] (Bridge& b)
                     {
                         // The three bytes are arbitrary; the load still returns true even though
                         // it is called on the wrong thread.
                         testhost::MemoryIStream stream ({ 1, 2, 3 });
                         EXPECT_TRUE (b.instance->state()->load (b.plugin(), stream.clapStream()));
                     },
                     { "clap_plugin_state.load" } },
        ThreadCase { "renderRequirement", [] (Bridge& b) { EXPECT_FALSE (b.instance->render()->has_hard_realtime_requirement (b.plugin())); },
                     { "clap_plugin_render.has_hard_realtime_requirement" } },
        ThreadCase { "renderSet", [] (Bridge& b) { EXPECT_TRUE (b.instance->render()->set (b.plugin(), CLAP_RENDER_OFFLINE)); },
                     { "clap_plugin_render.set_mode" } },
        ThreadCase { "latency",
                     [] (Bridge& b)
                     {
                         // Activation also runs on the audio thread here; clearRecord drops
                         // whatever it logged, and being active keeps latency's before-activation
                         // report out, so only the latency.get report remains.
                         b.instance->activate (48000.0, 1, 64);
                         b.host.clearRecord();
                         // A freshly activated processor reports no latency, so 0 is expected.
                         EXPECT_EQ (b.instance->latency()->get (b.plugin()), 0u);
                     },
                     { "clap_plugin_latency.get" } },
        ThreadCase { "audioPortsCount", [] (Bridge& b) { EXPECT_EQ (b.instance->audioPorts()->count (b.plugin(), false), 1u); },
                     { "clap_plugin_audio_ports.count" } },
        ThreadCase { "audioPortsGet",
                     [] (Bridge& b)
                     {
                         clap_audio_port_info info {};
                         // The expected list shows get reports under its own name and then once
                         // more under count, so a wrong-thread get yields two reports in that
                         // order.
                         EXPECT_TRUE (b.instance->audioPorts()->get (b.plugin(), 0, false, &info));
                     },
                     { "clap_plugin_audio_ports.info", "clap_plugin_audio_ports.count" } },
        ThreadCase { "notePortsCount", [] (Bridge& b) { EXPECT_EQ (b.instance->notePorts()->count (b.plugin(), true), 1u); },
                     { "clap_plugin_note_ports.count" } },
        ThreadCase { "notePortsGet",
                     [] (Bridge& b)
                     {
                         clap_note_port_info info {};
                         // Asked for port 0 on the input side (true), with the same pair of
                         // reports as the audio ports get.
                         EXPECT_TRUE (b.instance->notePorts()->get (b.plugin(), 0, true, &info));
                     },
                     { "clap_plugin_note_ports.info", "clap_plugin_note_ports.count" } },
        ThreadCase { "noteNameCount", [] (Bridge& b) { EXPECT_EQ (b.instance->noteName()->count (b.plugin()), 0u); },
                     { "clap_plugin_note_name.count" } },
        ThreadCase { "trackInfoChanged", [] (Bridge& b) { b.instance->trackInfo()->changed (b.plugin()); },
                     { "clap_plugin_track_info.changed" } },
        ThreadCase { "onTimer", [] (Bridge& b) { b.instance->timerSupport()->on_timer (b.plugin(), 3); },
                     { "clap_plugin_timer_support.on_timer" } },
        ThreadCase { "paramsCount", [] (Bridge& b) { EXPECT_EQ (b.params().count (b.plugin()), 4u); }, { "clap_plugin_params.count" } },
        ThreadCase { "paramsValue",
                     [] (Bridge& b)
                     {
                         double value = -1.0;
                         // idOf turns the string parameter id into the id the bridge exposes;
                         // get_value still succeeds on the wrong thread.
                         EXPECT_TRUE (b.params().get_value (b.plugin(), b.idOf ("mode"), &value));
                     },
                     { "clap_plugin_params.value" } },
        ThreadCase { "paramsValueToText",
                     [] (Bridge& b)
                     {
                         char text[16];
                         // A value of 0.0 for the choice parameter is written into a 16-byte
                         // buffer.
                         EXPECT_TRUE (b.params().value_to_text (b.plugin(), b.idOf ("mode"), 0.0, text, 16));
                     },
                     { "clap_plugin_params.value_to_text" } },
        ThreadCase { "paramsTextToValue",
                     [] (Bridge& b)
                     {
                         double value = -1.0;
                         // The text "Hard" names an existing choice, so the conversion succeeds.
                         EXPECT_TRUE (b.params().text_to_value (b.plugin(), b.idOf ("mode"), "Hard", &value));
                     },
                     { "clap_plugin_params.text_to_value" } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (ExtensionGuards, TheTailHasNoThreadCheck)
{
    Bridge bridge;
    // 1.0 second at 48000 Hz gives 48000 samples once active.
    bridge.processor->tailSeconds = 1.0;
    bridge.instance->activate (48000.0, 1, 64);

    uint32_t tail = 0;
    // The tail is asked on the audio thread, and the empty log below shows there is no thread
    // check on it.
    bridge.host.onAudioThread ([&] { tail = bridge.instance->tail()->get (bridge.plugin()); });
    EXPECT_EQ (tail, 48000u);
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

TEST (ExtensionGuards, ACallBeforeInitIsReportedOnceAndGoesOnWithoutTheBeforeInitLine)
{
    // The second argument leaves the plugin without init, as the captured lines show.
    Bridge bridge ({}, false);

    // These reports go to stderr rather than the host log, so stderr is captured around the one
    // call.
    CaptureStderr();
    // The count still answers 1 even though init was never called.
    EXPECT_EQ (bridge.instance->audioPorts()->count (bridge.plugin(), false), 1u);
    EXPECT_EQ (GetCapturedStderr(),
               "Host is required to call clap_plugin.init() first\n"   // get_extension
               "clap_plugin.extension() was called before clap_plugin.init()\n"
               "Host is required to call clap_plugin.init() first\n"); // the count itself
}

//==================================================================================================
// Render mode

TEST (RenderMode, OfflineAndRealtimeReachTheProcessor)
{
    Bridge bridge;
    const auto& render = *bridge.instance->render();

    // The default is realtime with no hard realtime requirement.
    EXPECT_FALSE (render.has_hard_realtime_requirement (bridge.plugin()));
    EXPECT_FALSE (bridge.processor->isNonRealtime());

    // Each set returns true and flips the processor's JUCE non-realtime flag.
    EXPECT_TRUE (render.set (bridge.plugin(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (bridge.processor->isNonRealtime());

    EXPECT_TRUE (render.set (bridge.plugin(), CLAP_RENDER_REALTIME));
    EXPECT_FALSE (bridge.processor->isNonRealtime());
    // Switching modes both ways logs nothing.
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

class UnknownRenderMode : public ::testing::TestWithParam<clap_plugin_render_mode> {};

TEST_P (UnknownRenderMode, IsRefusedWithTheSignedModeAndChangesNothing)
{
    Bridge bridge;
    const auto& render = *bridge.instance->render();
    // Start offline, so an unknown mode that fell back to realtime would show up as a change.
    ASSERT_TRUE (render.set (bridge.plugin(), CLAP_RENDER_OFFLINE));

    EXPECT_FALSE (render.set (bridge.plugin(), GetParam()));
    EXPECT_TRUE (bridge.processor->isNonRealtime());
    // The mode is printed with std::to_string, so negative values and the 32-bit minimum appear
    // signed.
    EXPECT_EQ (bridge.hostErrors(),
               Messages { "host called clap_plugin_render.set_mode with an unknown mode : " + std::to_string (GetParam()) });
}

// In CLAP, 0 is realtime and 1 is offline, so 2 is just past the known modes and the other two are
// negative.
INSTANTIATE_TEST_SUITE_P (Modes, UnknownRenderMode, ::testing::Values (2, -1, std::numeric_limits<int32_t>::min()));

//==================================================================================================
// Latency

TEST (Latency, BeforeActivationIsReportedAndAnsweredAnyway)
{
    Bridge bridge;
    // clearRecord drops anything recorded while setting the latency, leaving only the report from
    // the get below.
    bridge.processor->setLatencySamples (128);
    bridge.host.clearRecord();

    // The query is reported but still answered with the value the processor holds.
    EXPECT_EQ (bridge.instance->latency()->get (bridge.plugin()), 128u);
    EXPECT_EQ (bridge.hostErrors(), Messages { "It is wrong to query the latency before the plugin is activated, because if "
                                               "the plugin doesn't know the sample rate, it can't know the number of "
                                               "samples of latency." });
}

TEST (Latency, FromInsideTheActivationAndAfterItIsAskedWithoutComplaint)
{
    Bridge bridge;
    // The sentinel 99 reveals a callback that never ran, because the latency it should record is
    // 0.
    uint32_t duringPreparation = 99;
    bridge.processor->onPrepare = [&] { duringPreparation = bridge.instance->latency()->get (bridge.plugin()); };

    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 64));
    // Asked from prepareToPlay, inside activate, the latency is answered without a report, unlike
    // the tail below.
    EXPECT_EQ (duringPreparation, 0u);
    EXPECT_EQ (bridge.instance->latency()->get (bridge.plugin()), 0u);
    EXPECT_TRUE (bridge.hostErrors().empty());
}

//==================================================================================================
// Tail

const std::string tailTooEarly = "It is wrong to query the tail before the plugin is activated, because if the plugin doesn't "
                                 "know the sample rate, it can't know the tail length in samples.";

TEST (Tail, IsZeroAndReportedWhileInactive)
{
    Bridge bridge;
    // Ten seconds at 48000 Hz is 480000 samples, but only while the plugin is active.
    bridge.processor->tailSeconds = 10.0;
    const auto tail = [&] { return bridge.instance->tail()->get (bridge.plugin()); };

    // Asking before the first activation answers 0 and produces the first of the three reports.
    EXPECT_EQ (tail(), 0u) << "before the first activation";

    uint32_t duringPreparation = 99;
    // The tail asked from prepareToPlay still counts as inactive, giving 0 and the second report.
    bridge.processor->onPrepare = [&] { duringPreparation = tail(); };
    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 64));
    EXPECT_EQ (duringPreparation, 0u) << "the activation has not ended yet";
    // Once activate returns, 10.0 s times 48000 Hz gives 480000.
    EXPECT_EQ (tail(), 480000u);

    bridge.instance->deactivate();
    // Deactivation makes the tail 0 again and brings the third report.
    EXPECT_EQ (tail(), 0u) << "after a deactivation";

    EXPECT_EQ (bridge.hostErrors(), (Messages { tailTooEarly, tailTooEarly, tailTooEarly }));
}

struct TailCase
{
    // Sample rate passed to activate.
    double rate;
    // Tail length the processor reports, in seconds.
    double seconds;
    // Expected result: the rounded product of rate and seconds, clamped to the range 0 to
    // 2147483647.
    uint32_t samples;
};

class TailLength : public ::testing::TestWithParam<TailCase> {};

TEST_P (TailLength, IsTheRoundedProductAndSaturates)
{
    Bridge bridge;
    bridge.processor->tailSeconds = GetParam().seconds;
    // Activation must succeed so the tail is asked while active and no too-early report appears.
    ASSERT_TRUE (bridge.instance->activate (GetParam().rate, 1, 64));
    EXPECT_EQ (bridge.instance->tail()->get (bridge.plugin()), GetParam().samples);
    EXPECT_TRUE (bridge.hostErrors().empty());
}

// An endless tail is given as positive infinity seconds.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Worked cases: 1.0 times 2.5 is 2.5, which rounds up to 3 rather than to the even 2; 3.0 times
// 0.5 gives 1.5, rounding to 2; 214748364.7 times 10 reaches exactly 2147483647; and 1.0e9 times
// 10 is 1.0e10, which clamps to 2147483647 instead of wrapping.
INSTANTIATE_TEST_SUITE_P (
    Rates, TailLength,
    ::testing::Values (TailCase { 44100.0, 10.0, 441000u }, TailCase { 48000.0, 10.0, 480000u }, TailCase { 96000.0, 10.0, 960000u },
                       TailCase { 1.0, 2.5, 3u },          // a half rounds up, past the even neighbour
                       TailCase { 3.0, 0.5, 2u },
                       TailCase { 48000.0, 0.0, 0u },
                       TailCase { 48000.0, -1.0, 0u },     // a negative tail is none
                       TailCase { 214748364.0, 10.0, 2147483640u },
                       TailCase { 214748364.7, 10.0, 2147483647u },
                       TailCase { 1.0e9, 10.0, 2147483647u }, // absurd rates saturate instead of wrapping
                       TailCase { 1.0e300, 10.0, 2147483647u },
                       TailCase { 48000.0, infinity, 2147483647u })); // an endless tail reads as endless

//==================================================================================================
// Timers

TEST (Timers, TheInvalidIdIsRefusedAndAnyOtherDoesNothing)
{
    Bridge bridge;
    const auto& timers = *bridge.instance->timerSupport();

    // Zero and 4294967294, one below CLAP_INVALID_ID, are ordinary ids that no timer owns; they do
    // nothing and are not reported.
    timers.on_timer (bridge.plugin(), 0);
    timers.on_timer (bridge.plugin(), 4294967294u);
    EXPECT_TRUE (bridge.host.logMessages().empty());

    // Only CLAP_INVALID_ID itself is refused, with one report.
    timers.on_timer (bridge.plugin(), CLAP_INVALID_ID);
    EXPECT_EQ (bridge.hostErrors(), Messages { "Host called clap_plugin_timer_support.on_timer with an invalid timer_id" });
}

//==================================================================================================
// Pointers from the host that the entry points refuse rather than follow

struct NullPointerCase
{
    // Test instance name for the case.
    const char* label;
    // Makes one call with a null or incomplete pointer and asserts the failing return value where
    // there is one.
    std::function<void (Bridge&)> call;
    // The single error report the call must produce.
    const char* message;
};

class NullPointers : public ::testing::TestWithParam<NullPointerCase> {};

TEST_P (NullPointers, AreRefusedWithAReport)
{
    Bridge bridge;
    // The call runs on the main thread, so the only report is the null-pointer one.
    GetParam().call (bridge);
    EXPECT_EQ (bridge.hostErrors(), Messages { GetParam().message });
}

INSTANTIATE_TEST_SUITE_P (
    EntryPoints, NullPointers,
    ::testing::Values (
        NullPointerCase { "paramsInfo", [] (Bridge& b) { EXPECT_FALSE (b.params().get_info (b.plugin(), 0, nullptr)); },
                          "clap_plugin_params.info called with a null info pointer" },
        NullPointerCase { "paramsValue", [] (Bridge& b) { EXPECT_FALSE (b.params().get_value (b.plugin(), b.idOf ("gain"), nullptr)); },
                          "clap_plugin_params.value called with a null value pointer" },
        NullPointerCase { "paramsFlush",
                          [] (Bridge& b)
                          {
                              OutputEvents out;
                              // flush returns nothing, so only the report shows the null input
                              // list was refused.
                              b.params().flush (b.plugin(), nullptr, out.clapEvents());
                          },
                          "clap_plugin_params.flush called with a null or incomplete event list" },
        NullPointerCase { "stateSave", [] (Bridge& b) { EXPECT_FALSE (b.instance->state()->save (b.plugin(), nullptr)); },
                          "clap_plugin_state.save called with a null or incomplete stream" },
        NullPointerCase { "stateSaveWithoutWrite",
                          [] (Bridge& b)
                          {
                              // A stream record with both its context and its write function null
                              // is treated the same as a null stream.
                              const clap_ostream stream { nullptr, nullptr };
                              EXPECT_FALSE (b.instance->state()->save (b.plugin(), &stream));
                          },
                          "clap_plugin_state.save called with a null or incomplete stream" },
        NullPointerCase { "stateLoad", [] (Bridge& b) { EXPECT_FALSE (b.instance->state()->load (b.plugin(), nullptr)); },
                          "clap_plugin_state.load called with a null or incomplete stream" },
        NullPointerCase { "audioPortInfo", [] (Bridge& b) { EXPECT_FALSE (b.instance->audioPorts()->get (b.plugin(), 0, false, nullptr)); },
                          "clap_plugin_audio_ports.info called with a null info pointer" },
        NullPointerCase { "notePortInfo", [] (Bridge& b) { EXPECT_FALSE (b.instance->notePorts()->get (b.plugin(), 0, true, nullptr)); },
                          "clap_plugin_note_ports.info called with a null info pointer" },
        NullPointerCase { "noteName",
                          [] (Bridge& b)
                          {
                              // A namer is set so a name exists, and the null pointer must still
                              // be refused before anything is written.
                              b.processor->noteNamer = [] (int, int) { return std::optional<juce::String> ("n"); };
                              EXPECT_FALSE (b.instance->noteName()->get (b.plugin(), 0, nullptr));
                          },
                          "clap_plugin_note_name.get called with a null note_name pointer" }),
    [] (const auto& info) { return std::string (info.param.label); });

} // namespace
} // namespace velmora::test
