// The built plug-in's extensions, driven through the test host as a CLAP host would: the extension
// table, the misuse each checked entry point reports, state through awkward streams, ports, tail,
// latency, render mode and track info; and the command-line host's view of them.
#include "BinaryFixture.h"

#include "Events.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

namespace velmora::test
{
namespace
{

using namespace testhost;

//==================================================================================================
TEST_F (Santoor, OffersExactlyItsExtensionsWithTheTrackInfoDraftAlias)
{
    // Extensions are queried only after init.
    ASSERT_TRUE (instance.init());

    // Every offered id must return a table; streaming id into the failure message names the one
    // that failed.
    for (const char* id : { "clap.state", "clap.render", "clap.track-info/1", "clap.latency", "clap.audio-ports", "clap.params",
                            "clap.note-ports", "clap.note-name", "clap.timer-support", "clap.gui", "clap.tail" })
        EXPECT_NE (plugin()->get_extension (plugin(), id), nullptr) << id;

    // The draft id for track info must return the very same table pointer as the final id.
    EXPECT_EQ (plugin()->get_extension (plugin(), "clap.track-info.draft/1"), instance.trackInfo());

    // Other versions of offered extensions, extensions that are not offered, and the empty string
    // must all return null, so ids are matched on the whole string.
    for (const char* id : { "clap.state-context/2", "clap.voice-info", "clap.context-menu/1", "clap.thread-pool",
                            "clap.preset-load/2", "clap.audio-ports-config", "clap.remote-controls/2", "clap.param-indication/4",
                            "clap.posix-fd-support", "clap.surround/4", "clap.configurable-audio-ports/1",
                            "clap.audio-ports-activation/2", "clap.ambisonic/3", "clap.tail.draft", "clap.note-name/2", "clap.gui/1", "" })
        EXPECT_EQ (plugin()->get_extension (plugin(), id), nullptr) << id;

    // Asking for unknown ids must not log anything.
    EXPECT_TRUE (host.logMessages().empty());
}

//==================================================================================================
// Misuse of the extension entry points, each with its exact report and refused result.

struct ExtensionMisuse
{
    // Becomes the generated test name through the name generator at the end of the instantiation.
    const char* label;
    // Misuse run against an instance that init has already prepared.
    std::function<void (PluginInstance&)> steps;
    // Host error reports expected, in order; the whole list is compared, so any extra or missing
    // report fails.
    Messages reports;
};

class ExtensionMisuses : public Santoor, public ::testing::WithParamInterface<ExtensionMisuse> {};

TEST_P (ExtensionMisuses, AreReportedWithTheirExactMessages)
{
    ASSERT_TRUE (instance.init());
    GetParam().steps (instance);
    EXPECT_EQ (hostErrors(), GetParam().reports);
}

// Looked up by name once, at static initialisation, and shared by the cases below.
const clap_id volumeId = paramIdOf ("volume");

INSTANTIATE_TEST_SUITE_P (
    EntryPoints, ExtensionMisuses,
    ::testing::Values (
        ExtensionMisuse { "paramsIndexPastTheEnd",
                          [] (PluginInstance& i)
                          {
                              clap_param_info info {};
                              // Index 23 equals the parameter count, so the check is index >=
                              // count; the largest 32-bit unsigned index is reported as it is,
                              // without wrapping.
                              EXPECT_FALSE (i.params()->get_info (i.plugin(), 23, &info));
                              EXPECT_FALSE (i.params()->get_info (i.plugin(), 4294967295u, &info));
                          },
                          { "called clap_plugin_params.info with an index out of bounds: 23 >= 23",
                            "called clap_plugin_params.info with an index out of bounds: 4294967295 >= 23" } },
        ExtensionMisuse { "paramsInvalidIds",
                          [] (PluginInstance& i)
                          {
                              double value = 0.0;
                              char text[32];
                              // None of 1, 4294967295 or 7 is a parameter id; each refusal names
                              // the entry point that got it.
                              EXPECT_FALSE (i.params()->get_value (i.plugin(), 1, &value));
                              EXPECT_FALSE (i.params()->value_to_text (i.plugin(), 4294967295u, 0.5, text, 32));
                              EXPECT_FALSE (i.params()->text_to_value (i.plugin(), 7, "1", &value));
                          },
                          { "clap_plugin_params.value called with invalid param_id: 1",
                            "clap_plugin_params.value_to_text called with invalid param_id: 4294967295",
                            "clap_plugin_params.text_to_value called with invalid param_id: 7" } },
        ExtensionMisuse { "paramsNullPointers",
                          [] (PluginInstance& i)
                          {
                              double value = 0.0;
                              EXPECT_FALSE (i.params()->value_to_text (i.plugin(), volumeId, 0.5, nullptr, 32));
                              EXPECT_FALSE (i.params()->text_to_value (i.plugin(), volumeId, nullptr, &value));
                              EXPECT_FALSE (i.params()->text_to_value (i.plugin(), volumeId, "1", nullptr));
                              // With an invalid id and both pointers null, only the id is
                              // reported, so the id is checked before the pointers.
                              EXPECT_FALSE (i.params()->text_to_value (i.plugin(), 5, nullptr, nullptr));
                              // get_value's report names the entry point as
                              // clap_plugin_params.value.
                              EXPECT_FALSE (i.params()->get_value (i.plugin(), volumeId, nullptr));
                          },
                          { "clap_plugin_params.value_to_text called with a null display pointer",
                            "clap_plugin_params.text_to_value called with a null display pointer",
                            "clap_plugin_params.text_to_value called with a null value pointer",
                            "clap_plugin_params.text_to_value called with invalid param_id: 5",
                            "clap_plugin_params.value called with a null value pointer" } },
        ExtensionMisuse { "paramsBuffersTooSmall",
                          [] (PluginInstance& i)
                          {
                              // Two bytes with no terminator: capacities 0 and 1 are both refused
                              // with the same report, and text[0] staying 'x' shows nothing is
                              // written even into a one-byte buffer.
                              char text[2] = { 'x', 'x' };
                              EXPECT_FALSE (i.params()->value_to_text (i.plugin(), volumeId, 0.5, text, 0));
                              EXPECT_FALSE (i.params()->value_to_text (i.plugin(), volumeId, 0.5, text, 1));
                              EXPECT_EQ (text[0], 'x') << "nothing written";
                              // Two bytes are enough for the expected text "-" plus its
                              // terminator.
                              EXPECT_TRUE (i.params()->value_to_text (i.plugin(), volumeId, 0.5, text, 2));
                              EXPECT_STREQ (text, "-");
                          },
                          { "clap_plugin_params.value_to_text called with a empty buffer (less than one character)",
                            "clap_plugin_params.value_to_text called with a empty buffer (less than one character)" } },
        ExtensionMisuse { "portIndices",
                          [] (PluginInstance& i)
                          {
                              clap_audio_port_info audio {};
                              clap_note_port_info note {};
                              // One output audio port and no input ports: output index 1 is past
                              // the end, and input index 0 is past a count of 0; the note ports
                              // mirror this with one input and no outputs.
                              EXPECT_FALSE (i.audioPorts()->get (i.plugin(), 1, false, &audio));
                              EXPECT_FALSE (i.audioPorts()->get (i.plugin(), 0, true, &audio));
                              EXPECT_FALSE (i.notePorts()->get (i.plugin(), 1, true, &note));
                              EXPECT_FALSE (i.notePorts()->get (i.plugin(), 0, false, &note));
                          },
                          { "Host called clap_plugin_audio_ports.info() with an index out of bounds: 1 >= 1",
                            "Host called clap_plugin_audio_ports.info() with an index out of bounds: 0 >= 0",
                            "Host called clap_plugin_note_ports.info() with an index out of bounds: 1 >= 1",
                            "Host called clap_plugin_note_ports.info() with an index out of bounds: 0 >= 0" } },
        ExtensionMisuse { "noteNameIndex",
                          [] (PluginInstance& i)
                          {
                              // No note names are offered, so even index 0 is out of bounds.
                              EXPECT_EQ (i.noteName()->count (i.plugin()), 0u);
                              clap_note_name name {};
                              EXPECT_FALSE (i.noteName()->get (i.plugin(), 0, &name));
                          },
                          { "host called clap_plugin_note_name.get with an index out of bounds: 0 >= 0" } },
        ExtensionMisuse { "renderMode2",
                          [] (PluginInstance& i)
                          {
                              // Offline and realtime modes are accepted silently, and only the
                              // unknown mode 2 gives a report, with a space before its colon.
                              EXPECT_FALSE (i.render()->has_hard_realtime_requirement (i.plugin()));
                              EXPECT_TRUE (i.render()->set (i.plugin(), CLAP_RENDER_OFFLINE));
                              EXPECT_TRUE (i.render()->set (i.plugin(), CLAP_RENDER_REALTIME));
                              EXPECT_FALSE (i.render()->set (i.plugin(), 2));
                          },
                          { "host called clap_plugin_render.set_mode with an unknown mode : 2" } },
        ExtensionMisuse { "timerIdInvalid",
                          [] (PluginInstance& i)
                          {
                              // Two calls but one expected report, so only one of these two ids is
                              // reported.
                              i.timerSupport()->on_timer (i.plugin(), 17);
                              i.timerSupport()->on_timer (i.plugin(), CLAP_INVALID_ID);
                          },
                          { "Host called clap_plugin_timer_support.on_timer with an invalid timer_id" } },
        ExtensionMisuse { "latencyAndTailBeforeActivation",
                          [] (PluginInstance& i)
                          {
                              // Both queries answer 0 before activation, and each adds its own
                              // report.
                              EXPECT_EQ (i.latency()->get (i.plugin()), 0u);
                              EXPECT_EQ (i.tail()->get (i.plugin()), 0u);
                          },
                          { "It is wrong to query the latency before the plugin is activated, because if the plugin "
                            "doesn't know the sample rate, it can't know the number of samples of latency.",
                            "It is wrong to query the tail before the plugin is activated, because if the plugin doesn't "
                            "know the sample rate, it can't know the tail length in samples." } },
        ExtensionMisuse { "nullStreams",
                          [] (PluginInstance& i)
                          {
                              // A null stream is refused with false and a report on both save and
                              // load.
                              EXPECT_FALSE (i.state()->save (i.plugin(), nullptr));
                              EXPECT_FALSE (i.state()->load (i.plugin(), nullptr));
                          },
                          { "clap_plugin_state.save called with a null or incomplete stream",
                            "clap_plugin_state.load called with a null or incomplete stream" } },
        ExtensionMisuse { "wrongThread",
                          [] (PluginInstance& i)
                          {
                              // From the audio thread, get_info still succeeds but is reported
                              // together with count(), which it calls; the tail query there gets
                              // only the before-activation report, with no wrong-thread report.
                              i.host().onAudioThread ([&]
                              {
                                  clap_param_info info {};
                                  EXPECT_TRUE (i.params()->get_info (i.plugin(), 0, &info));
                                  EXPECT_EQ (i.tail()->get (i.plugin()), 0u);
                              });
                          },
                          { "Host called the method clap_plugin_params.info() on wrong thread! It must be called on main thread!",
                            "Host called the method clap_plugin_params.count() on wrong thread! It must be called on main thread!",
                            "It is wrong to query the tail before the plugin is activated, because if the plugin doesn't "
                            "know the sample rate, it can't know the tail length in samples." } }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
// State

struct SantoorState : Santoor
{
    // Every state test starts from an initialised instance; an ASSERT in SetUp stops the test
    // before its body runs.
    void SetUp() override { ASSERT_TRUE (instance.init()); }

    // A failed save marks the test failed but still returns the bytes gathered so far.
    std::vector<uint8_t> save (StreamBehaviour behaviour = {}) const
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE (saveState (instance, bytes, behaviour));
        return bytes;
    }

    // Sets parameters the way a host does while the instance is inactive: a flush on the main thread.
    static void setParam (const PluginInstance& target, clap_id id, double value)
    {
        EventList in;
        OutputEvents out;
        in.paramValue (0, id, value);
        // The output events from the flush are discarded.
        target.params()->flush (target.plugin(), in.clapEvents(), out.clapEvents());
    }

    double value (clap_id id) const
    {
        // -1.0 stays when get_value fails, and it differs from every value these tests set.
        double v = -1.0;
        params().get_value (plugin(), id, &v);
        return v;
    }
};

TEST_F (SantoorState, SavedIn100ByteChunksItIsTheProcessorsBlobUnframed)
{
    // The stream takes at most 100 bytes per write call.
    MemoryOStream stream (StreamBehaviour::inChunksOf (100));
    ASSERT_TRUE (instance.state()->save (plugin(), stream.clapStream()));

    const auto& bytes = stream.bytes();
    ASSERT_GT (bytes.size(), 8u);
    // The blob starts with the four magic bytes and is written with no extra framing around it.
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VC2!");
    EXPECT_EQ (bytes.back(), 0) << "the XML text ends with its terminating zero";
    // The write count must be the ceiling of size / 100, for example 250 bytes giving (250 + 99) /
    // 100 = 3 calls, so the plug-in makes no extra or empty writes.
    EXPECT_EQ (stream.calls(), static_cast<int> ((bytes.size() + 99) / 100));
    EXPECT_EQ (bytes, save()) << "chunking changes nothing";
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (SantoorState, SaveALoadIntoBSaveBGivesIdenticalBytes)
{
    // Two parameters are moved away from their defaults, so A differs from a fresh instance.
    setParam (instance, volumeId, 0.25);
    setParam (instance, paramIdOf ("thaat"), 0.7);
    const auto a = save();

    // A second instance from the same module and host.
    PluginInstance b (host, module.create (host));
    ASSERT_TRUE (b.init());

    std::vector<uint8_t> beforeLoad;
    ASSERT_TRUE (saveState (b, beforeLoad));
    // Confirms that the load has something to change in B.
    ASSERT_NE (beforeLoad, a) << "B starts elsewhere";

    // The stream hands out at most 4096 bytes per read call.
    MemoryIStream stream (a, StreamBehaviour::inChunksOf (4096));
    ASSERT_TRUE (b.state()->load (b.plugin(), stream.clapStream()));

    // Every read the plug-in made asked for exactly 4096 bytes.
    for (const auto asked : stream.requestedSizes())
        EXPECT_EQ (asked, 4096u);

    std::vector<uint8_t> bSaved;
    // B's state, saved through 100-byte writes, must equal A byte for byte.
    ASSERT_TRUE (saveState (b, bSaved, StreamBehaviour::inChunksOf (100)));
    EXPECT_EQ (bSaved, a);

    double volume = -1.0;
    b.params()->get_value (b.plugin(), volumeId, &volume);
    // The value must come back exactly, not just approximately.
    EXPECT_EQ (volume, 0.25);
    EXPECT_TRUE (hostErrors().empty());
}

// A valid state of another instance, grown past 4096 bytes: the blob's own length field tells the
// processor where its text ends, so the padding is harmless when the stream is read to its end.
std::vector<uint8_t> paddedState (const std::vector<uint8_t>& blob, size_t size)
{
    // resize also shortens the blob when size is below its length; the parameterised test never
    // pads when size is 0.
    auto padded = blob;
    padded.resize (size, ' ');
    return padded;
}

struct LoadCase
{
    // Names the generated test.
    const char* label;
    // Whether the stream holds generated bytes instead of another instance's padded state.
    bool garbage;
    // Total bytes the stream holds; 0 leaves the stream empty.
    size_t size;
    StreamBehaviour behaviour;
    // The result loadState must return.
    bool result;
    // The exact host error reports expected from the load.
    Messages reports;
};

class LoadsThatChangeNothing : public SantoorState, public ::testing::WithParamInterface<LoadCase> {};

TEST_P (LoadsThatChangeNothing, LeaveTheStateAsItWas)
{
    // 0.75 here and 0.125 in the other instance, so any load that went through shows in the
    // volume.
    setParam (instance, volumeId, 0.75);
    const auto before = save();

    // The state of a second instance, at other values, so that any load that went through shows.
    PluginInstance other (host, module.create (host));
    ASSERT_TRUE (other.init());
    setParam (other, volumeId, 0.125);
    std::vector<uint8_t> otherState;
    ASSERT_TRUE (saveState (other, otherState));

    std::vector<uint8_t> bytes;

    // Byte k is (k * 131 + 17) & 0xff: for k = 0, 1, 2 that is 17, 148 and 23 (279 & 0xff).
    if (GetParam().garbage)
        for (size_t k = 0; k < GetParam().size; ++k)
            bytes.push_back (static_cast<uint8_t> ((k * 131 + 17) & 0xff));
    else if (GetParam().size > 0)
        bytes = paddedState (otherState, GetParam().size);

    // Clears the record, so that only reports from the load itself are compared.
    host.clearRecord();
    EXPECT_EQ (loadState (instance, bytes, GetParam().behaviour), GetParam().result);
    EXPECT_EQ (hostErrors(), GetParam().reports);
    // The whole saved state, not only the volume, must be as it was.
    EXPECT_EQ (save(), before);
    EXPECT_EQ (value (volumeId), 0.75);
}

// A stream that fails part way through, one that fails at once, an empty stream and garbage all
// fail the load without a report; a stream claiming one byte more than the 4096 asked for, and one
// that never ends, are each refused with a report.
INSTANTIATE_TEST_SUITE_P (
    Streams, LoadsThatChangeNothing,
    ::testing::Values (
        LoadCase { "failingStream", false, 5000, StreamBehaviour::failingAfter (4096), false, {} },
        LoadCase { "failingAtOnce", false, 5000, StreamBehaviour::failingAfter (0), false, {} },
        LoadCase { "emptyStream", false, 0, {}, false, {} },
        LoadCase { "garbage", true, 3000, {}, false, {} },
        LoadCase { "overLongRead", false, 5000, StreamBehaviour::claimingExtra (1), false,
                   { "clap_plugin_state.load: the host's stream reported more bytes read than were asked for: 4097 > 4096" } },
        LoadCase { "endlessStream", false, 5000, StreamBehaviour::endlessInput(), false,
                   { "clap_plugin_state.load: the host's stream holds more than 67108864 bytes, which is no state of this "
                     "plug-in" } }),
    [] (const auto& info) { return std::string (info.param.label); });

// The same padded 5000 bytes as the failing-stream case, read in full this time.
TEST_F (SantoorState, ThePaddedStateLoadsWhenTheStreamIsWhole)
{
    // The control for the failing stream above: the same bytes, read to the end, do load.
    PluginInstance other (host, module.create (host));
    ASSERT_TRUE (other.init());
    setParam (other, volumeId, 0.125);
    std::vector<uint8_t> otherState;
    ASSERT_TRUE (saveState (other, otherState));

    ASSERT_TRUE (loadState (instance, paddedState (otherState, 5000)));
    EXPECT_EQ (value (volumeId), 0.125);
    // Saving afterwards gives back exactly the other instance's state, so the padding is not kept.
    EXPECT_EQ (save(), otherState);
}

// The rescans the plug-in asked of the host, by their flags.
Messages rescans (const TestHost& host)
{
    // The detail of each rescan call holds its flags as decimal text.
    Messages flags;

    for (const auto& call : host.calls())
        if (call.function == "params.rescan")
            flags.push_back (call.detail);

    return flags;
}

// Values in listParams order, so two such vectors compare parameter by parameter.
std::vector<double> valuesOf (const PluginInstance& target)
{
    std::vector<double> values;

    for (const auto& p : listParams (target))
        values.push_back (p.value);

    return values;
}

struct RoundTripCase
{
    // Names the generated test.
    const char* label;
    // Also seeds the random generator, so each case is reproducible but uses different values.
    double rate;
    uint64_t saveChunk; // bytes the save stream takes per call (0: all)
    uint64_t loadChunk; // bytes the load stream gives per call (0: all)
};

class StateRoundTrip : public SantoorState, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P (StateRoundTrip, ALoadThatChangesValuesAsksForARescanAndRestoresEveryValue)
{
    // Every parameter at a random value, sent the way a playing host sends it: in a process block.
    ASSERT_TRUE (instance.activate (GetParam().rate, 1, 256));
    ASSERT_TRUE (instance.startProcessing());
    std::mt19937 random (static_cast<uint32_t> (GetParam().rate));
    std::uniform_real_distribution<double> anyValue (0.0, 1.0);
    EventList in;

    for (const auto& p : listParams (instance))
        in.paramValue (0, p.info.id, anyValue (random));

    OutputEvents out;
    AudioPort output (2, 256);
    // The value events arrive inside a process block, all at time 0.
    ASSERT_EQ (instance.process (256, &output, in, out), CLAP_PROCESS_CONTINUE);
    const auto savedValues = valuesOf (instance);

    const auto whole = save();
    // A saveChunk of 0 reuses the unchunked save.
    const auto bytes = GetParam().saveChunk > 0 ? save (StreamBehaviour::inChunksOf (GetParam().saveChunk)) : whole;
    EXPECT_EQ (bytes, whole) << "the stream's pieces change nothing";

    PluginInstance fresh (host, module.create (host));
    ASSERT_TRUE (fresh.init());
    const auto freshValues = valuesOf (fresh);
    // Guards the rescan check: if the random values matched the fresh defaults, the load would
    // change nothing.
    ASSERT_NE (freshValues, savedValues) << "the load has values to change";

    // Clears the record, so only calls made during the load are seen.
    host.clearRecord();
    const auto loadStream = GetParam().loadChunk > 0 ? StreamBehaviour::inChunksOf (GetParam().loadChunk) : StreamBehaviour {};
    ASSERT_TRUE (loadState (fresh, bytes, loadStream));
    // Exactly one rescan, carrying only the values flag.
    EXPECT_EQ (rescans (host), Messages { std::to_string (CLAP_PARAM_RESCAN_VALUES) });

    // Every rescan must be asked for on the main thread.
    for (const auto& call : host.calls())
    {
        if (call.function == "params.rescan")
        {
            EXPECT_EQ (call.thread, ThreadKind::main);
        }
    }

    EXPECT_EQ (valuesOf (fresh), savedValues);

    // The value events still go to the host, one for each parameter the load changed.
    OutputEvents toHost;
    // A flush with no input events drains whatever output events the load left queued.
    fresh.flush (EventList {}, toHost);
    size_t changed = 0;

    // Counts the parameters whose value differs between the saved and the fresh instance.
    for (size_t i = 0; i < savedValues.size(); ++i)
        changed += savedValues[i] != freshValues[i] ? 1 : 0;

    size_t valueEvents = 0;

    for (size_t i = 0; i < toHost.size(); ++i)
        if (toHost[i].type == CLAP_EVENT_PARAM_VALUE)
            ++valueEvents;

    EXPECT_EQ (valueEvents, changed);

    // Saving the loaded instance again must reproduce the original unchunked bytes.
    std::vector<uint8_t> again;
    ASSERT_TRUE (saveState (fresh, again));
    EXPECT_EQ (again, whole);
    EXPECT_TRUE (hostErrors().empty());
}

// Chunk sizes 23 and 17 cut the blob at positions that differ between save and load.
INSTANTIATE_TEST_SUITE_P (Streams, StateRoundTrip,
                          ::testing::Values (RoundTripCase { "wholeAt22050", 22050.0, 0, 0 },
                                             RoundTripCase { "inPiecesAt192000", 192000.0, 23, 17 },
                                             RoundTripCase { "savedInPiecesLoadedWholeAt44100", 44100.0, 23, 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (SantoorState, ALoadThatChangesNoValueAsksForNoRescan)
{
    setParam (instance, volumeId, 0.75);
    const auto own = save();

    host.clearRecord();
    // Reloads the instance's own state through 17-byte reads; since no value changes, no rescan is
    // asked for.
    ASSERT_TRUE (loadState (instance, own, StreamBehaviour::inChunksOf (17)));
    EXPECT_TRUE (rescans (host).empty());
    EXPECT_EQ (save(), own);
}

// A blob with the state's header: the magic "VC2!", then the length of the text in 32 bits,
// little-endian, then the text and its zero byte.
std::vector<uint8_t> stateBlob (const std::string& text, int32_t length)
{
    // Starts with the four magic bytes.
    std::vector<uint8_t> blob { 'V', 'C', '2', '!' };

    // The length goes out low byte first: 300 (0x12C) gives 0x2C, 0x01, 0x00, 0x00, and -1 gives
    // four 0xff bytes.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back (static_cast<uint8_t> ((static_cast<uint32_t> (length) >> shift) & 0xff));

    // The length field is not checked against the text here, so callers can build headers that
    // lie.
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return blob;
}

TEST_F (SantoorState, BytesTheInstrumentRefusesFailTheLoadAndChangeNothing)
{
    // Away from every default and from the factory preset, so that any change shows.
    setParam (instance, volumeId, 0.75);
    setParam (instance, paramIdOf ("sa"), 0.5);
    const auto before = save();
    const auto values = valuesOf (instance);

    // A fixed seed keeps the random blobs the same on every run.
    std::mt19937 random (1234);
    const auto randomBlob = [&] (size_t size)
    {
        std::vector<uint8_t> blob (size);

        for (auto& b : blob)
            b = static_cast<uint8_t> (random() & 0xff);

        return blob;
    };

    constexpr size_t mebibyte = 1 << 20;
    auto withMagic = randomBlob (mebibyte);
    // Random bytes behind the real magic taken from the saved state.
    std::copy_n (before.begin(), 4, withMagic.begin());
    auto withHeader = randomBlob (mebibyte);
    // The header's length is the mebibyte less the 8 header bytes and the final zero byte, so the
    // length is consistent and only the text is random.
    std::copy_n (stateBlob ("", static_cast<int32_t> (mebibyte - 9)).begin(), 8, withHeader.begin());

    // The XML text between the 8-byte header and the final zero byte.
    std::string otherRoot (before.begin() + 8, before.end() - 1);
    // Swaps the root element's tag name for another of the same 15 characters, leaving the rest of
    // the XML as it was.
    otherRoot.replace (otherRoot.find ("<VelmoraSantoor"), 15, "<VelmoraSarangi");
    const std::string text (before.begin() + 8, before.end() - 1);

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> refused {
        { "random bytes", randomBlob (mebibyte) },
        { "random bytes after the magic", withMagic },
        { "random bytes after the header", withHeader },
        { "an empty stream", {} },
        { "the header alone", std::vector<uint8_t> (before.begin(), before.begin() + 8) },
        { "a length of 0", stateBlob (text, 0) },
        { "a negative length", stateBlob (text, -1) },
        { "text that is no XML", stateBlob ("VelmoraSantoor", 14) },
        { "another root", stateBlob (otherRoot, static_cast<int32_t> (otherRoot.size())) },
    };

    // Each refused blob is fed through 17-byte reads.
    for (const auto& [label, blob] : refused)
    {
        SCOPED_TRACE (label);
        host.clearRecord();
        EXPECT_FALSE (loadState (instance, blob, StreamBehaviour::inChunksOf (17)));
        // A refused load must ask for no rescan.
        EXPECT_TRUE (rescans (host).empty());
        EXPECT_EQ (valuesOf (instance), values);
        EXPECT_EQ (save(), before) << "values, preset key, modified flag and scale all as they were";
    }

    // The control: the same header with the instrument's own text loads.
    ASSERT_TRUE (loadState (instance, stateBlob (text, static_cast<int32_t> (text.size()))));
    EXPECT_EQ (save(), before);
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (SantoorState, AStreamThatNeverAcceptsABytesFailsTheSave)
{
    std::vector<uint8_t> bytes;

    // A stream that keeps accepting zero bytes is given up on after 1000 writes in a row, with one
    // report.
    EXPECT_FALSE (saveState (instance, bytes, StreamBehaviour::movingNothing()));
    EXPECT_EQ (hostErrors(), Messages { "clap_plugin_state.save: the host's stream accepted no bytes in 1000 writes in a row" });

    // Only the result of a stream that fails at once is checked, not what it reports.
    EXPECT_FALSE (saveState (instance, bytes, StreamBehaviour::failingAfter (0)));
}

//==================================================================================================
// Ports, tail and latency, render mode, track info

TEST_F (Santoor, HasOneStereoMainOutputAndAMidiNoteInput)
{
    ASSERT_TRUE (instance.init());

    const auto audio = listAudioPorts (instance);
    ASSERT_EQ (audio.size(), 1u);
    EXPECT_FALSE (audio[0].isInput);
    // Port ids 1 and 32 are fixed, so hosts that store them can find the ports again.
    EXPECT_EQ (audio[0].info.id, 1u);
    EXPECT_STREQ (audio[0].info.name, "Output");
    EXPECT_EQ (audio[0].info.flags, static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ (audio[0].info.channel_count, 2u);
    EXPECT_EQ (audio[0].portType, "stereo");
    // The output port has no in-place pair.
    EXPECT_EQ (audio[0].info.in_place_pair, CLAP_INVALID_ID);

    const auto notes = listNotePorts (instance);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_TRUE (notes[0].isInput);
    EXPECT_EQ (notes[0].info.id, 32u);
    EXPECT_STREQ (notes[0].info.name, "JUCE Note Input");
    EXPECT_EQ (notes[0].info.supported_dialects, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (notes[0].info.preferred_dialect, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_TRUE (hostErrors().empty());
}

struct RateCase
{
    // Sample rate used for activation.
    double rate;
    // Expected tail in samples while active.
    uint32_t tail;
};

class TailAtRate : public Santoor, public ::testing::WithParamInterface<RateCase> {};

// The tail is ten seconds of samples while active, for example 44100 Hz giving 441000, and 0 with
// a report both before activation and after deactivation.
TEST_P (TailAtRate, IsTenSecondsWhileActiveAndZeroOtherwise)
{
    ASSERT_TRUE (instance.init());
    const auto tail = [&] { return instance.tail()->get (plugin()); };

    EXPECT_EQ (tail(), 0u);
    ASSERT_TRUE (instance.activate (GetParam().rate, 1, 512));
    EXPECT_EQ (tail(), GetParam().tail);
    // Latency is 0 while active, and querying it then gives no report.
    EXPECT_EQ (instance.latency()->get (plugin()), 0u);
    instance.deactivate();
    EXPECT_EQ (tail(), 0u);

    const std::string early = "It is wrong to query the tail before the plugin is activated, because if the plugin doesn't "
                              "know the sample rate, it can't know the tail length in samples.";
    // Exactly two reports: the query before activate and the one after deactivate.
    EXPECT_EQ (hostErrors(), (Messages { early, early }));
}

INSTANTIATE_TEST_SUITE_P (Rates, TailAtRate,
                          ::testing::Values (RateCase { 44100.0, 441000u }, RateCase { 48000.0, 480000u },
                                             RateCase { 96000.0, 960000u }));

// The render mode is set before activation.
TEST_F (Santoor, RendersInTheOfflineMode)
{
    ASSERT_TRUE (instance.init());
    ASSERT_TRUE (instance.render()->set (plugin(), CLAP_RENDER_OFFLINE));
    ASSERT_TRUE (instance.activate (48000.0, 1, 512));
    ASSERT_TRUE (instance.startProcessing());

    // The rendered output's peak must exceed 0.001, so offline mode still produces sound.
    EXPECT_GT (listen (instance, 20, { 0, 60, 1.0 }, 1).peak, 1.0e-3f);
    EXPECT_TRUE (hostErrors().empty());
}

struct TrackInfoHostCase
{
    // How much of the track-info interface the test host provides.
    Offer offer;
    // Expected number of track_info.get calls.
    int asked;
    // Expected reports at the host-misbehaving log level.
    Messages reports;
};

class TrackInfoHosts : public ::testing::TestWithParam<TrackInfoHostCase> {};

TEST_P (TrackInfoHosts, AreAskedOnlyWhenComplete)
{
    HostOptions options;
    options.trackInfo = GetParam().offer;

    PluginModule module (pluginPath);
    TestHost host (options);
    PluginInstance instance (host, module.create (host));
    ASSERT_TRUE (instance.init());

    clap_track_info info {};
    // Both name and colour are marked present.
    info.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
    std::memset (info.name, 'n', sizeof (info.name)); // no terminator: the name is read within its field
    info.color = { 0x80, 0x10, 0x20, 0x30 };
    host.setTrackInfo (info);

    // Tells the plug-in that the track info changed, which is when it may ask the host for it.
    instance.trackInfo()->changed (instance.plugin());
    // Only a complete interface is asked; a partial one gives two reports and a missing one gives
    // one.
    EXPECT_EQ (host.count ("track_info.get"), GetParam().asked);
    EXPECT_EQ (host.logMessages (CLAP_LOG_HOST_MISBEHAVING), GetParam().reports);
}

const std::string incomplete = "host called clap_plugin_track_info.changed() but does not provide a complete "
                               "clap_host_track_info interface";

INSTANTIATE_TEST_SUITE_P (
    Offers, TrackInfoHosts,
    ::testing::Values (TrackInfoHostCase { Offer::complete, 1, {} },
                       TrackInfoHostCase { Offer::partial, 0, { "clap_host_track_info is partially implemented", incomplete } },
                       TrackInfoHostCase { Offer::none, 0, { incomplete } }));

//==================================================================================================
// The command-line host

TEST (CommandLineHost, DescribesPortsLatencyAndTail)
{
    // run returns the command's output; describe prints the plug-in's ports, extensions, latency
    // and tail.
    const auto text = run (quoted (hostPath) + " --rate 96000 " + quoted (pluginPath) + " describe");
    // The extensions are printed in the same order as the ids in the extension-table test.
    EXPECT_NE (text.find ("extensions: clap.state clap.render clap.track-info/1 clap.latency clap.audio-ports clap.params "
                          "clap.note-ports clap.note-name clap.timer-support clap.gui clap.tail\n"),
               std::string::npos)
        << text;
    EXPECT_NE (text.find ("audio output: id 1 \"Output\" 2 channels stereo main\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("note input: id 32 \"JUCE Note Input\" dialects midi preferred midi\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("latency at 96000 Hz: 0 samples\n"), std::string::npos) << text;
    // 960000 samples at 96000 Hz matches the tail test's ten seconds.
    EXPECT_NE (text.find ("tail at 96000 Hz: 960000 samples\n"), std::string::npos) << text;
}

// Reads the whole file as raw bytes.
std::vector<uint8_t> readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

TEST (CommandLineHost, SavesInSmallChunksAndLoadsTheSameState)
{
    // State files are written under HOME.
    const auto home = std::filesystem::path (std::getenv ("HOME"));
    const auto whole = home / "whole.state";
    const auto chunked = home / "chunked.state";
    const auto prefix = quoted (hostPath) + " ";

    // Unchunked save, the reference for the chunked one.
    run (prefix + quoted (pluginPath) + " save-state " + quoted (whole.string()));
    // --chunk 100 makes the host's stream take 100 bytes per write.
    const auto saved = run (prefix + "--chunk 100 " + quoted (pluginPath) + " save-state " + quoted (chunked.string()));
    EXPECT_NE (saved.find ("saved "), std::string::npos) << saved;

    const auto bytes = readBytes (chunked);
    ASSERT_GT (bytes.size(), 8u);
    EXPECT_EQ (bytes, readBytes (whole));

    // Loading with 4096-byte reads prints 23 lines, the same count as the parameters.
    const auto listing = lines (run (prefix + "--chunk 4096 " + quoted (pluginPath) + " load-state " + quoted (chunked.string())));
    EXPECT_EQ (listing.size(), 23u);

    // A file that is no state is taken (and ignored by the instrument); an empty one is refused.
    const auto empty = home / "empty.state";
    // Creates an empty file.
    std::ofstream (empty).close();
    // 2>&1 merges standard error into the captured output, so the refusal line is all that is
    // printed.
    EXPECT_EQ (run (prefix + quoted (pluginPath) + " load-state " + quoted (empty.string()) + " 2>&1"),
               "cannot load the state from " + empty.string() + "\n");
}

TEST (CommandLineHost, RendersOffline)
{
    const auto wav = std::filesystem::path (std::getenv ("HOME")) / "offline.wav";
    // Renders offline with a half-second tail; only the report text and the file's existence are
    // checked.
    const auto report = run (quoted (hostPath) + " --offline --tail 0.5 " + quoted (pluginPath) + " render "
                             + quoted (wav.string()) + " 2>&1");
    EXPECT_NE (report.find ("rendered "), std::string::npos) << report;
    EXPECT_TRUE (std::filesystem::exists (wav));
}

} // namespace
} // namespace velmora::test
