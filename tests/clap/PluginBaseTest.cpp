// The checked entry points of clap_plugin: host extension discovery, state and thread checks with
// their exact messages, repairs at destroy, and the queue of main-thread work.
#include "BridgeFixture.h"

#include <cmath>
#include <limits>

namespace velmora::test
{
namespace
{

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Messages = std::vector<std::string>;

//==================================================================================================
TEST (PluginBase, InitAsksForTheHostExtensionsInOrderWithFallbacks)
{
    HostOptions options;
    options.trackInfo = Offer::none; // so that its draft id is asked as well
    Bridge bridge (options);

    // Every extension id init asks for, in the order asked; with track-info refused, its draft id
    // follows the stable one.
    const Messages expected {
        "clap.log", "clap.thread-check", "clap.thread-pool", "clap.audio-ports", "clap.audio-ports-config",
        "clap.note-ports", "clap.timer-support", "clap.posix-fd-support", "clap.resource-directory/1", "clap.latency",
        "clap.gui", "clap.params", "clap.track-info/1", "clap.track-info.draft/1", "clap.state", "clap.note-name",
        "clap.remote-controls/2", "clap.remote-controls.draft/2", "clap.voice-info", "clap.context-menu/1",
        "clap.context-menu.draft/0", "clap.preset-load/2", "clap.preset-load.draft/2", "clap.undo/4",
        "clap.scratch-memory/1", "clap.mini-curve-display/3", "clap.webview/3",
    };
    EXPECT_EQ (bridge.host.extensionQueries(), expected);
}

TEST (PluginBase, HostWithoutGetExtensionIsAskedNothing)
{
    HostOptions options;
    options.offerGetExtension = false;
    // false leaves init to the test, so the queries are recorded as init makes them.
    Bridge bridge (options, false);

    EXPECT_TRUE (bridge.instance->init());
    // With no get_extension the host records no call at all, yet init succeeds.
    EXPECT_TRUE (bridge.host.calls().empty());
}

TEST (PluginBase, SecondInitIsReportedOnStandardErrorOnly)
{
    Bridge bridge;
    // The number of queries after the first init.
    const auto queries = bridge.host.extensionQueries().size();

    CaptureStderr();
    // The second init succeeds, writes one stderr line, asks for nothing again and logs nothing
    // through the host.
    EXPECT_TRUE (bridge.instance->init());
    EXPECT_EQ (GetCapturedStderr(), "clap_plugin.init() has been called twice\n");
    EXPECT_EQ (bridge.host.extensionQueries().size(), queries);
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

//==================================================================================================
struct BeforeInitCase
{
    const char* name;
    std::function<void (Bridge&)> call;
    // An empty string when the call prints nothing more.
    const char* followingMessage; // what the call itself says next, if anything
};

class CallsBeforeInit : public ::testing::TestWithParam<BeforeInitCase> {};

TEST_P (CallsBeforeInit, AreReportedTwiceOnStandardErrorAndGoOn)
{
    const auto& param = GetParam();
    // Never initialised, so every entry point meets the missing init.
    Bridge bridge ({}, false);

    CaptureStderr();
    param.call (bridge);
    const auto err = GetCapturedStderr();

    // Every entry point prints a general line and then its own line naming itself.
    std::string expected = std::string ("Host is required to call clap_plugin.init() first\n") + "clap_plugin." + param.name
                         + "() was called before clap_plugin.init()\n";

    if (param.followingMessage[0] != '\0')
        expected += std::string (param.followingMessage) + "\n";

    EXPECT_EQ (err, expected);
    // Without init no host extension is known, so even these reports bypass the host log.
    EXPECT_TRUE (bridge.host.calls().empty()) << "nothing goes through the host before init";
}

// The calls go on after the report: activate returns true and get_extension still gives the params
// record; deactivate reports a second deactivation because the instance was never active.
INSTANTIATE_TEST_SUITE_P (
    EveryLifecycleEntryPoint, CallsBeforeInit,
    ::testing::Values (
        BeforeInitCase { "activate", [] (Bridge& b) { EXPECT_TRUE (b.instance->activate (48000.0, 1, 512)); }, "" },
        BeforeInitCase { "deactivate", [] (Bridge& b) { b.plugin()->deactivate (b.plugin()); }, "The plugin was deactivated twice." },
        BeforeInitCase { "start_processing", [] (Bridge& b) { EXPECT_FALSE (b.plugin()->start_processing (b.plugin())); },
                         "Host called clap_plugin.start_processing() on a deactivated plugin" },
        BeforeInitCase { "stop_processing", [] (Bridge& b) { b.plugin()->stop_processing (b.plugin()); },
                         "Host called clap_plugin.stop_processing() on a deactivated plugin" },
        BeforeInitCase { "reset", [] (Bridge& b) { b.plugin()->reset (b.plugin()); },
                         "Host called clap_plugin.reset() on a deactivated plugin" },
        BeforeInitCase { "process",
                         [] (Bridge& b)
                         {
                             EventList in;
                             OutputEvents out;
                             // Zero frames and no outputs; the call fails first for the
                             // deactivated instance.
                             const auto process = testhost::processCall (0, nullptr, in, out);
                             EXPECT_EQ (b.plugin()->process (b.plugin(), &process), CLAP_PROCESS_ERROR);
                         },
                         "Host called clap_plugin.process() on a deactivated plugin" },
        BeforeInitCase { "extension",
                         [] (Bridge& b) { EXPECT_NE (b.plugin()->get_extension (b.plugin(), CLAP_EXT_PARAMS), nullptr); },
                         "" },
        BeforeInitCase { "on_main_thread", [] (Bridge& b) { b.plugin()->on_main_thread (b.plugin()); }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PluginBase, DestroyOfANeverInitialisedInstanceSaysNothing)
{
    Bridge bridge ({}, false);

    CaptureStderr();
    bridge.instance->destroy();
    // Unlike the other entry points, destroy does not complain about a missing init.
    EXPECT_EQ (GetCapturedStderr(), "");
    EXPECT_TRUE (bridge.host.calls().empty());
}

//==================================================================================================
struct ActivationCase
{
    const char* label;
    double rate;
    uint32_t minFrames;
    uint32_t maxFrames;
    bool result;
    const char* message;
};

class Activation : public ::testing::TestWithParam<ActivationCase> {};

// prepareToPlay runs only when the activation is accepted.
TEST_P (Activation, ChecksRateAndFrameCounts)
{
    const auto& param = GetParam();
    Bridge bridge;

    EXPECT_EQ (bridge.instance->activate (param.rate, param.minFrames, param.maxFrames), param.result);
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               param.message[0] != '\0' ? Messages { param.message } : Messages {});
    EXPECT_EQ (bridge.processor->prepareCount, param.result ? 1 : 0);

    if (param.result)
    {
        EXPECT_EQ (bridge.processor->preparedRate, param.rate);
        // The maximum frame count becomes the prepared block size.
        EXPECT_EQ (bridge.processor->preparedBlock, static_cast<int> (param.maxFrames));
        EXPECT_EQ (bridge.processor->getSampleRate(), param.rate);
        EXPECT_EQ (bridge.processor->getBlockSize(), static_cast<int> (param.maxFrames));
    }
    else
    {
        // Still inactive: a deactivation is refused.
        bridge.host.clearRecord();
        // A refused activation leaves the instance inactive, so deactivating it counts as a second
        // deactivation.
        bridge.instance->deactivate();
        EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING), Messages { "The plugin was deactivated twice." });
    }
}

// Rates of zero, below zero, infinite or NaN are refused; 2147483648 is 2^31, one past the largest
// 32-bit signed int; equal minimum and maximum pass, while a minimum above the maximum is refused
// with both numbers quoted.
INSTANTIATE_TEST_SUITE_P (
    ArgumentTable, Activation,
    ::testing::Values (
        ActivationCase { "valid", 48000.0, 1, 4096, true, "" },
        ActivationCase { "equalFrameCounts", 44100.0, 64, 64, true, "" },
        ActivationCase { "rateZero", 0.0, 1, 512, false, "The plugin was activated with an invalid sample rates: 0" },
        ActivationCase { "rateNegative", -44100.0, 1, 512, false, "The plugin was activated with an invalid sample rates: -44100" },
        ActivationCase { "rateInfinite", std::numeric_limits<double>::infinity(), 1, 512, false,
                         "The plugin was activated with an invalid sample rates: inf" },
        ActivationCase { "rateNotANumber", std::numeric_limits<double>::quiet_NaN(), 1, 512, false,
                         "The plugin was activated with an invalid sample rates: nan" },
        ActivationCase { "minimumZero", 48000.0, 0, 512, false, "The plugin was activated with an invalid minimum frame count: 0" },
        ActivationCase { "maximumTooLarge", 48000.0, 1, 2147483648u, false,
                         "The plugin was activated with an invalid maximum frame count: 2147483648" },
        ActivationCase { "minimumAboveMaximum", 48000.0, 64, 32, false,
                         "The plugin was activated with an invalid minimum and maximum frame count: min > max: 64 > 32" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (PluginBase, ActivatingTwiceAtTheSameRatePreparesAgain)
{
    Bridge bridge;
    ASSERT_TRUE (bridge.instance->activate (44100.0, 1, 512));
    // The second activation at the same rate is reported, prepares again with its new block of 256
    // and releases nothing in between.
    ASSERT_TRUE (bridge.instance->activate (44100.0, 1, 256));

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING), Messages { "Plugin was activated twice" });
    EXPECT_EQ (bridge.processor->prepareCount, 2);
    EXPECT_EQ (bridge.processor->releaseCount, 0);
    EXPECT_EQ (bridge.processor->preparedBlock, 256);
}

TEST (PluginBase, ActivatingTwiceAtAnotherRateSimulatesADeactivation)
{
    Bridge bridge;
    ASSERT_TRUE (bridge.instance->activate (44100.0, 1, 512));
    // At a new rate the wrapper releases before preparing; the message prints 1000000 as 1e+06.
    ASSERT_TRUE (bridge.instance->activate (1000000.0, 1, 512));

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               (Messages { "Plugin was activated twice",
                           "The plugin was activated twice and with different sample rates: 44100 and 1e+06. The host must "
                           "deactivate the plugin first.\nSimulating deactivation." }));
    EXPECT_EQ (bridge.processor->releaseCount, 1);
    EXPECT_EQ (bridge.processor->prepareCount, 2);
    EXPECT_EQ (bridge.processor->preparedRate, 1000000.0);
}

TEST (PluginBase, AFailedActivationLeavesTheActiveInstanceAsItWas)
{
    Bridge bridge;
    bridge.activateAndStart (48000.0, 512);
    bridge.host.clearRecord();

    // Same rate, so no simulated deactivation; then the frame counts are refused.
    EXPECT_FALSE (bridge.plugin()->activate (bridge.plugin(), 48000.0, 0, 512));
    EXPECT_EQ (bridge.processor->releaseCount, 0);

    EventList in;
    OutputEvents out;
    // Processing goes on with the earlier activation.
    EXPECT_EQ (bridge.process (64, in, out), CLAP_PROCESS_CONTINUE);
}

TEST (PluginBase, DeactivatingTwiceIsReportedAndReleasesOnce)
{
    Bridge bridge;
    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 512));
    bridge.instance->deactivate();
    bridge.instance->deactivate();

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING), Messages { "The plugin was deactivated twice." });
    // The second deactivation is reported and releases nothing.
    EXPECT_EQ (bridge.processor->releaseCount, 1);
}

TEST (PluginBase, ProcessingStateChecks)
{
    Bridge bridge;
    EventList in;
    OutputEvents out;

    // Before activation every processing call is refused and reported, and process returns an
    // error.
    EXPECT_FALSE (bridge.instance->startProcessing());
    bridge.instance->stopProcessing();
    bridge.instance->reset();
    EXPECT_EQ (bridge.process (16, in, out), CLAP_PROCESS_ERROR);

    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 512));
    // Active but not started: process still fails.
    EXPECT_EQ (bridge.process (16, in, out), CLAP_PROCESS_ERROR);
    // Stopping without having started counts as a second stop.
    bridge.instance->stopProcessing();
    EXPECT_TRUE (bridge.instance->startProcessing());
    // The second start succeeds but is reported.
    EXPECT_TRUE (bridge.instance->startProcessing());
    bridge.instance->reset();
    EXPECT_EQ (bridge.processor->resetCount, 1);
    EXPECT_EQ (bridge.process (16, in, out), CLAP_PROCESS_CONTINUE);
    // Only this block reached the processor; the refused calls rendered nothing.
    EXPECT_EQ (bridge.processor->blocks.size(), 1u);

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               (Messages { "Host called clap_plugin.start_processing() on a deactivated plugin",
                           "Host called clap_plugin.stop_processing() on a deactivated plugin",
                           "Host called clap_plugin.reset() on a deactivated plugin",
                           "Host called clap_plugin.process() on a deactivated plugin",
                           "Host called clap_plugin.process() without calling clap_plugin.start_processing()",
                           "Host called clap_plugin.stop_processing() twice",
                           "Host called clap_plugin.start_processing() twice" }));
}

TEST (PluginBase, DeactivatingWithoutStoppingKeepsTheInstanceProcessing)
{
    Bridge bridge;
    bridge.activateAndStart();
    // Deactivated while processing, without a stop.
    bridge.instance->deactivate();
    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 512));

    EventList in;
    OutputEvents out;
    // After reactivation the block runs with no new start and no report: the processing state
    // outlived the deactivation.
    EXPECT_EQ (bridge.process (32, in, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

//==================================================================================================
struct ThreadCase
{
    const char* label;
    bool fromAudioThread; // else from the main thread
    // Each call names an entry point and runs on the thread it must not use.
    std::function<void (Bridge&)> call;
    const char* message;
};

class WrongThread : public ::testing::TestWithParam<ThreadCase> {};

TEST_P (WrongThread, IsReportedAndTheCallGoesOn)
{
    const auto& param = GetParam();
    Bridge bridge;
    bridge.host.clearRecord();

    if (param.fromAudioThread)
        bridge.host.onAudioThread ([&] { param.call (bridge); });
    else
        param.call (bridge);

    // Only the first report is compared; the call itself goes on, as activateOnAudio's true result
    // shows.
    const auto messages = bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING);
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages.front(), param.message);
}

INSTANTIATE_TEST_SUITE_P (
    MainAndAudioThreadCalls, WrongThread,
    ::testing::Values (
        ThreadCase { "activateOnAudio", true, [] (Bridge& b) { EXPECT_TRUE (b.plugin()->activate (b.plugin(), 48000.0, 1, 64)); },
                     "Host called the method clap_plugin.activate() on wrong thread! It must be called on main thread!" },
        ThreadCase { "deactivateOnAudio", true, [] (Bridge& b) { b.plugin()->deactivate (b.plugin()); },
                     "Host called the method clap_plugin.deactivate() on wrong thread! It must be called on main thread!" },
        ThreadCase { "onMainThreadOnAudio", true, [] (Bridge& b) { b.plugin()->on_main_thread (b.plugin()); },
                     "Host called the method clap_plugin.on_main_thread() on wrong thread! It must be called on main thread!" },
        ThreadCase { "startProcessingOnMain", false, [] (Bridge& b) { b.plugin()->start_processing (b.plugin()); },
                     "Host called the method clap_plugin.start_processing() on wrong thread! It must be called on audio thread!" },
        ThreadCase { "stopProcessingOnMain", false, [] (Bridge& b) { b.plugin()->stop_processing (b.plugin()); },
                     "Host called the method clap_plugin.stop_processing() on wrong thread! It must be called on audio thread!" },
        ThreadCase { "resetOnMain", false, [] (Bridge& b) { b.plugin()->reset (b.plugin()); },
                     "Host called the method clap_plugin.reset() on wrong thread! It must be called on audio thread!" },
        ThreadCase { "paramsCountOnAudio", true, [] (Bridge& b) { EXPECT_EQ (b.params().count (b.plugin()), 4u); },
                     "Host called the method clap_plugin_params.count() on wrong thread! It must be called on main thread!" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (PluginBase, ProcessOnTheMainThreadIsReportedAndRendered)
{
    Bridge bridge;
    bridge.activateAndStart();
    bridge.host.clearRecord();

    EventList in;
    OutputEvents out;
    AudioPort output (2, 64);
    // Built and called on the test thread, which stands as the main thread.
    const auto process = testhost::processCall (64, &output, in, out);

    EXPECT_EQ (bridge.plugin()->process (bridge.plugin(), &process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               Messages { "Host called the method clap_plugin.process() on wrong thread! It must be called on audio thread!" });
    EXPECT_EQ (bridge.processor->blocks.size(), 1u);
    // The block still reaches the processor and its output reaches the buffer.
    EXPECT_EQ (output.channel (1)[63], 2.0f);
}

TEST (PluginBase, IncompleteThreadCheckMeansNoThreadChecks)
{
    HostOptions options;
    options.threadCheck = Offer::partial;
    Bridge bridge (options);

    // Activation on the audio thread and start on the main thread both pass unreported: an
    // incomplete thread check means no thread checks at all.
    bridge.host.onAudioThread ([&] { EXPECT_TRUE (bridge.plugin()->activate (bridge.plugin(), 48000.0, 1, 64)); });
    EXPECT_TRUE (bridge.plugin()->start_processing (bridge.plugin()));
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

TEST (PluginBase, WithoutAHostLogReportsGoToTheStandardStreams)
{
    HostOptions options;
    options.log = Offer::partial; // a record without its function counts as no log
    Bridge bridge (options);

    CaptureStderr();
    // The rate report goes to stderr.
    EXPECT_FALSE (bridge.instance->activate (0.0, 1, 64));
    // The wrong-thread report is followed by a line from the attempt to run main-thread callbacks
    // off the main thread.
    bridge.host.onAudioThread ([&] { bridge.plugin()->on_main_thread (bridge.plugin()); });
    EXPECT_EQ (GetCapturedStderr(),
               "The plugin was activated with an invalid sample rates: 0\n"
               "Host called the method clap_plugin.on_main_thread() on wrong thread! It must be called on main thread!\n"
               "plugin called runCallbacksOnMainThread(), but not on the main thread!\n");
    // The host's log is never called.
    EXPECT_EQ (bridge.host.count ("log"), 0);
}

//==================================================================================================
TEST (PluginBase, DestroyRepairsAForgottenDeactivation)
{
    Bridge bridge;
    bridge.activateAndStart();
    bridge.host.clearRecord();

    int released = 0;
    // Counts the releases destroy makes.
    bridge.processor->onRelease = [&] { ++released; };
    bridge.instance->destroy();

    // Destroyed while active and processing: reported, and the processor is released once.
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               Messages { "host forgot to deactivate the plugin before destroying it" });
    EXPECT_EQ (released, 1);
}

//==================================================================================================
// Main-thread work: the wrapper queues its host notifications through it.

void announceAllChanges (FakeProcessor& processor)
{
    // One update carrying all four kinds of change.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}
                                     .withLatencyChanged (true)
                                     .withProgramChanged (true)
                                     .withNonParameterStateChanged (true)
                                     .withParameterInfoChanged (true));
}

// Drops log and get_extension calls so only notifications remain, each as "function detail
// @thread".
std::vector<std::string> notifications (const TestHost& host)
{
    std::vector<std::string> seen;

    for (const auto& call : host.calls())
        if (call.function != "log" && call.function != "get_extension")
            seen.push_back (call.function + (call.detail.empty() ? "" : " " + call.detail) + " @" + testhost::toString (call.thread));

    return seen;
}

TEST (MainThreadQueue, WorkOnTheMainThreadRunsAtOnce)
{
    Bridge bridge;
    bridge.host.clearRecord();
    announceAllChanges (*bridge.processor);

    // On the main thread the four notifications reach the host during the update, in this order.
    EXPECT_EQ (notifications (bridge.host),
               (Messages { "request_restart @main", "params.rescan 1 @main", "state.mark_dirty @main", "params.rescan 7 @main" }));
}

TEST (MainThreadQueue, WorkFromTheAudioThreadWaitsForOnMainThreadInOrder)
{
    Bridge bridge;
    bridge.host.clearRecord();
    bridge.host.onAudioThread ([&] { announceAllChanges (*bridge.processor); });

    // From the audio thread each notification waits in the queue with its own callback request.
    EXPECT_EQ (notifications (bridge.host),
               (Messages { "request_callback @audio", "request_callback @audio", "request_callback @audio", "request_callback @audio" }));

    bridge.host.clearRecord();
    // Running the callbacks on the main thread delivers the same four in the same order.
    EXPECT_TRUE (bridge.host.runRequestedCallbacks());
    EXPECT_EQ (notifications (bridge.host),
               (Messages { "request_restart @main", "params.rescan 1 @main", "state.mark_dirty @main", "params.rescan 7 @main" }));
}

TEST (MainThreadQueue, WithoutThreadCheckWorkIsAlwaysQueued)
{
    HostOptions options;
    options.threadCheck = Offer::none;
    Bridge bridge (options);
    bridge.host.clearRecord();

    bridge.processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withParameterInfoChanged (true));
    // With no thread check the main thread cannot be told apart, so even this update is queued.
    EXPECT_EQ (notifications (bridge.host), Messages { "request_callback @main" });

    EXPECT_TRUE (bridge.host.runRequestedCallbacks());
    EXPECT_EQ (bridge.host.count ("params.rescan"), 1);
}

TEST (MainThreadQueue, AHostAnsweringTheCallbackRequestAtOnceDoesNotDeadlock)
{
    HostOptions options;
    options.threadCheck = Offer::none;
    options.answerCallbacksAtOnce = true;
    Bridge bridge (options);
    bridge.host.clearRecord();

    // The callback request is made after the queue's lock is released: the host's immediate
    // on_main_thread takes that lock again.
    bridge.processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withParameterInfoChanged (true));
    // The request and the rescan it leads to both happen within the one update call.
    EXPECT_EQ (notifications (bridge.host), (Messages { "request_callback @main", "params.rescan 7 @main" }));
}

TEST (MainThreadQueue, QueuedNotificationsDoNothingOnceDestroyBegins)
{
    Bridge bridge;
    // Four notifications are queued from the audio thread and not yet run.
    bridge.host.onAudioThread ([&] { announceAllChanges (*bridge.processor); });
    bridge.host.clearRecord();
    const auto timers = bridge.host.timers();
    // The instance has registered one timer of its own.
    ASSERT_EQ (timers.size(), 1u);

    // The instance's own timer goes; nothing that was queued reaches the host.
    bridge.instance->destroy();
    EXPECT_EQ (notifications (bridge.host),
               (std::vector<std::string> { "timer_support.unregister_timer " + std::to_string (timers[0].id) + " @main" }));
}

TEST (MainThreadQueue, LatencyChangedWhilePreparingIsReportedWhenActivationEnds)
{
    Bridge bridge;
    // prepareToPlay raises the latency by 64 samples while activation is under way.
    bridge.processor->onPrepare = [&] { bridge.processor->setLatencySamples (bridge.processor->getLatencySamples() + 64); };
    bridge.host.clearRecord();

    ASSERT_TRUE (bridge.instance->activate (48000.0, 1, 512));
    // Reported once, after activation, on the main thread.
    EXPECT_EQ (notifications (bridge.host), Messages { "latency.changed @main" });

    // Activated from the wrong thread, the plug-in also reports its own main-thread host call.
    bridge.instance->deactivate();
    bridge.host.clearRecord();
    bridge.host.onAudioThread ([&] { EXPECT_TRUE (bridge.plugin()->activate (bridge.plugin(), 48000.0, 1, 512)); });
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_PLUGIN_MISBEHAVING),
               Messages { "Plugin called the method clap_host_latency.changed() on wrong thread! It must be called on main thread!" });
    // The host is still told exactly once.
    EXPECT_EQ (bridge.host.count ("latency.changed"), 1);
}

struct PartialCase
{
    const char* label;
    // Selects which host extension the test makes partial.
    Offer HostOptions::*extension;
    // The change that needs that extension.
    juce::AudioProcessorListener::ChangeDetails details;
    const char* message;
};

class PartialHostExtension : public ::testing::TestWithParam<PartialCase> {};

TEST_P (PartialHostExtension, IsReportedAtEveryUseAndSkipped)
{
    const auto& param = GetParam();
    HostOptions options;
    options.*param.extension = Offer::partial;
    Bridge bridge (options);
    bridge.host.clearRecord();

    bridge.processor->updateHostDisplay (param.details);
    // Both updates use the partial extension, and each is reported and skipped.
    bridge.processor->updateHostDisplay (param.details);

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING), (Messages { param.message, param.message }));
    EXPECT_TRUE (notifications (bridge.host).empty());
}

INSTANTIATE_TEST_SUITE_P (
    ParamsStateLatency, PartialHostExtension,
    ::testing::Values (
        PartialCase { "params", &HostOptions::params, juce::AudioProcessorListener::ChangeDetails {}.withProgramChanged (true),
                      "clap_host_params is partially implemented" },
        PartialCase { "state", &HostOptions::state, juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true),
                      "clap_host_state is partially implemented" },
        PartialCase { "latency", &HostOptions::latency, juce::AudioProcessorListener::ChangeDetails {}.withLatencyChanged (true),
                      "clap_host_latency is partially implemented" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
using PluginBaseDeathTest = ::testing::Test;

TEST_F (PluginBaseDeathTest, ANullRecordEndsTheProcess)
{
    // The bridge is built inside the death statement, so the dying process owns it; init with a
    // null plugin pointer aborts.
    EXPECT_DEATH (
        {
            Bridge bridge;
            bridge.plugin()->init (nullptr);
        },
        "called with a null clap_plugin pointer!");
}

TEST_F (PluginBaseDeathTest, ANullPluginDataEndsTheProcess)
{
    // The change is made to a copy of the record, so the bridge's own record keeps its data.
    EXPECT_DEATH (
        {
            Bridge bridge;
            clap_plugin copy = *bridge.plugin();
            copy.plugin_data = nullptr;
            copy.get_extension (&copy, CLAP_EXT_PARAMS);
        },
        "called with a null clap_plugin->plugin_data pointer! The host must never change this pointer!");
}

} // namespace
} // namespace velmora::test
