// Audio ports, note ports and note names as the host sees them, for the instrument's own layout and
// for processors with more buses; track information passed on to the processor.
#include "BridgeFixture.h"

#include <cstring>

namespace velmora::test
{
namespace
{

using Messages = std::vector<std::string>;

//==================================================================================================
// Audio ports

TEST (AudioPorts, OneStereoMainOutputAndNoInput)
{
    Bridge bridge;
    const auto& ports = *bridge.instance->audioPorts();

    EXPECT_EQ (ports.count (bridge.plugin(), true), 0u);
    EXPECT_EQ (ports.count (bridge.plugin(), false), 1u);

    clap_audio_port_info info;
    // Filling the struct with 0xff bytes first means a field that get() fails to write keeps that
    // fill and fails its check; the name in particular would have no terminator.
    std::memset (&info, 0xff, sizeof (info));
    ASSERT_TRUE (ports.get (bridge.plugin(), 0, false, &info));
    EXPECT_EQ (info.id, 1u);
    EXPECT_STREQ (info.name, "Output");
    EXPECT_EQ (info.flags, static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ (info.channel_count, 2u);
    EXPECT_STREQ (info.port_type, "stereo");
    // With no input there is nothing to share a buffer with, so the output has no in-place
    // partner.
    EXPECT_EQ (info.in_place_pair, CLAP_INVALID_ID);
    EXPECT_TRUE (bridge.hostErrors().empty());
}

TEST (AudioPorts, AnIndexPastTheCountIsRefused)
{
    Bridge bridge;
    const auto& ports = *bridge.instance->audioPorts();
    // Zero-initialised, since these checks look only at the return value of get().
    clap_audio_port_info info {};

    // Each refused call returns false and logs one host error of the form "index >= count": index
    // 1 against one output, index 0 against no inputs, and the largest uint32_t, which is reported
    // in full as 4294967295 rather than wrapped.
    EXPECT_FALSE (ports.get (bridge.plugin(), 1, false, &info));
    EXPECT_FALSE (ports.get (bridge.plugin(), 0, true, &info));
    EXPECT_FALSE (ports.get (bridge.plugin(), 4294967295u, false, &info));
    EXPECT_EQ (bridge.hostErrors(),
               (Messages { "Host called clap_plugin_audio_ports.info() with an index out of bounds: 1 >= 1",
                           "Host called clap_plugin_audio_ports.info() with an index out of bounds: 0 >= 0",
                           "Host called clap_plugin_audio_ports.info() with an index out of bounds: 4294967295 >= 1" }));
}

// A processor with two inputs and three outputs, one of them mono and one with a long name, whose
// current layout differs from its defaults.
class BusesProcessor final : public PlainProcessor
{
public:
    // The third output's name is 127 copies of "ab" (254 bytes), then a two-byte UTF-8 sequence
    // and "x", so it runs past the port name field in the middle of a multi-byte character.
    BusesProcessor()
        : PlainProcessor (BusesProperties()
                              .withInput ("Main In", juce::AudioChannelSet::stereo(), true)
                              .withInput ("Side", juce::AudioChannelSet::mono(), true)
                              .withOutput ("Main Out", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Aux", juce::AudioChannelSet::mono(), true)
                              .withOutput (juce::String::repeatedString ("ab", 127) + juce::String::fromUTF8 ("\xc3\xa9" "x"),
                                           juce::AudioChannelSet::createLCR(), true))
    {
    }

    // Accepting every layout lets the default-layout test switch the mono Aux output to stereo.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using AudioProcessor::processBlock;
};

// Set by the factory each time it makes a processor, so the fixture can reach the processor it
// handed to the bridge through the returned unique_ptr; it is only good while that plugin instance
// lives.
BusesProcessor* lastBusesProcessor = nullptr;

std::unique_ptr<juce::AudioProcessor> makeBusesProcessor (const juce::File&)
{
    auto processor = std::make_unique<BusesProcessor>();
    lastBusesProcessor = processor.get();
    return processor;
}

struct ManyBuses : ::testing::Test
{
    // Members are initialised in declaration order: host first, because the plugin needs
    // host.clapHost(); then plugin, whose creation calls makeBusesProcessor and sets
    // lastBusesProcessor; only then is processor read from it.
    ManyBuses()
        : plugin (createPluginInstance (host.clapHost(), pluginId, makeBusesProcessor)),
          processor (lastBusesProcessor),
          instance (host, plugin)
    {
        // Ports are queried only after init(), so each test starts from an initialised plugin.
        instance.init();
    }

    // Records a non-fatal failure if get() refuses the index and then returns the zeroed struct,
    // so the checks that follow fail visibly instead of reading garbage.
    clap_audio_port_info info (uint32_t index, bool isInput)
    {
        clap_audio_port_info result {};
        EXPECT_TRUE (instance.audioPorts()->get (plugin, index, isInput, &result));
        return result;
    }

    TestHost host;
    const clap_plugin* plugin;
    BusesProcessor* processor;
    testhost::PluginInstance instance;
};

TEST_F (ManyBuses, PortIdsFlagsTypesAndInPlacePairs)
{
    const auto& ports = *instance.audioPorts();
    EXPECT_EQ (ports.count (plugin, true), 2u);
    EXPECT_EQ (ports.count (plugin, false), 3u);

    struct Expected
    {
        uint32_t index;
        bool isInput;
        clap_id id;
        const char* name;
        uint32_t flags;
        uint32_t channels;
        const char* type;
        clap_id pair;
    };

    // As expected here, input ids run from 0x8000 up by index and output ids from 1 up by index;
    // each input pairs in place with the output at the same index and back (input 0 with id 1,
    // output 0 with 0x8000), and only index 0 in each direction carries the main flag.
    for (const auto& e : { Expected { 0, true, 0x8000, "Main In", CLAP_AUDIO_PORT_IS_MAIN, 2, "stereo", 1 },
                           Expected { 1, true, 0x8001, "Side", 0, 1, "mono", 2 },
                           Expected { 0, false, 1, "Main Out", CLAP_AUDIO_PORT_IS_MAIN, 2, "stereo", 0x8000 },
                           Expected { 1, false, 2, "Aux", 0, 1, "mono", 0x8001 } })
    {
        const auto i = info (e.index, e.isInput);
        EXPECT_EQ (i.id, e.id) << e.name;
        EXPECT_STREQ (i.name, e.name);
        EXPECT_EQ (i.flags, e.flags) << e.name;
        EXPECT_EQ (i.channel_count, e.channels) << e.name;
        EXPECT_STREQ (i.port_type, e.type) << e.name;
        EXPECT_EQ (i.in_place_pair, e.pair) << e.name;
    }
}

TEST_F (ManyBuses, ALayoutOfOtherKindHasNoTypeAndALongNameIsCutAtACharacter)
{
    // The third output is LCR, three channels, which is neither mono nor stereo, so port_type is
    // null.
    const auto i = info (2, false);
    EXPECT_EQ (i.id, 3u);
    EXPECT_EQ (i.channel_count, 3u);
    EXPECT_EQ (i.port_type, nullptr);
    EXPECT_EQ (i.in_place_pair, CLAP_INVALID_ID) << "there is no third input";

    // 254 bytes of "ab", then a two-byte letter that does not fit in the one byte left.
    EXPECT_EQ (std::strlen (i.name), 254u);
    // The field leaves 255 bytes before its terminator; 254 go to the "ab" run, and the next
    // character needs two, so it is dropped whole rather than split.
    EXPECT_EQ (std::string (i.name), juce::String::repeatedString ("ab", 127).toStdString());
}

TEST_F (ManyBuses, PortsDescribeTheDefaultLayoutNotTheCurrentOne)
{
    // Changes Aux's current layout from mono to stereo; the assertion confirms the change took
    // hold before the port is read.
    ASSERT_TRUE (processor->getBus (false, 1)->setCurrentLayout (juce::AudioChannelSet::stereo()));
    ASSERT_EQ (processor->getBus (false, 1)->getNumberOfChannels(), 2);

    // Still one channel and "mono": the port reports the bus's default layout, not the stereo one
    // just set.
    const auto i = info (1, false);
    EXPECT_EQ (i.channel_count, 1u);
    EXPECT_STREQ (i.port_type, "mono");
}

//==================================================================================================
// Note ports

TEST (NotePorts, OneMidiInputAndNoOutput)
{
    Bridge bridge;
    const auto& ports = *bridge.instance->notePorts();

    EXPECT_EQ (ports.count (bridge.plugin(), true), 1u);
    EXPECT_EQ (ports.count (bridge.plugin(), false), 0u);

    clap_note_port_info info;
    // Same 0xff fill as for audio ports, so any field left unwritten by get() shows.
    std::memset (&info, 0xff, sizeof (info));
    ASSERT_TRUE (ports.get (bridge.plugin(), 0, true, &info));
    EXPECT_EQ (info.id, 32u);
    EXPECT_STREQ (info.name, "JUCE Note Input");
    EXPECT_EQ (info.supported_dialects, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));
    EXPECT_EQ (info.preferred_dialect, static_cast<uint32_t> (CLAP_NOTE_DIALECT_MIDI));

    // Index 1 against one input and index 0 against no outputs are both refused, each with its own
    // logged error.
    EXPECT_FALSE (ports.get (bridge.plugin(), 1, true, &info));
    EXPECT_FALSE (ports.get (bridge.plugin(), 0, false, &info));
    EXPECT_EQ (bridge.hostErrors(), (Messages { "Host called clap_plugin_note_ports.info() with an index out of bounds: 1 >= 1",
                                                "Host called clap_plugin_note_ports.info() with an index out of bounds: 0 >= 0" }));
}

// Refusing MIDI is the only change from PlainProcessor here; it is what leaves the bridge without
// a note input.
class DeafProcessor final : public PlainProcessor
{
public:
    bool acceptsMidi() const override { return false; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using AudioProcessor::processBlock;
};

TEST (NotePorts, AProcessorThatTakesNoMidiHasNoNoteInput)
{
    TestHost host;
    // Built directly instead of through Bridge so a factory of its own can supply DeafProcessor;
    // the lambda ignores the data folder.
    const auto* plugin = createPluginInstance (host.clapHost(), pluginId,
                                               [] (const juce::File&) -> std::unique_ptr<juce::AudioProcessor>
                                               { return std::make_unique<DeafProcessor>(); });
    testhost::PluginInstance instance (host, plugin);
    instance.init();

    EXPECT_EQ (instance.notePorts()->count (plugin, true), 0u);
    // The host-side listing agrees with count(): no note ports at all.
    EXPECT_TRUE (testhost::listNotePorts (instance).empty());
}

//==================================================================================================
// Note names

TEST (NoteNames, AProcessorNamingNoNoteHasNone)
{
    Bridge bridge;
    const auto& names = *bridge.instance->noteName();

    EXPECT_EQ (names.count (bridge.plugin()), 0u);
    // count() asks the processor about keys 0 to 127 on each of 16 channels, 128 * 16 = 2048
    // queries, and finds no name.
    EXPECT_EQ (bridge.processor->noteNameQueries, 128 * 16) << "every key on every channel is asked";

    clap_note_name name {};
    // With a count of 0, index 0 is already out of bounds and is refused.
    EXPECT_FALSE (names.get (bridge.plugin(), 0, &name));
    EXPECT_EQ (bridge.hostErrors(), Messages { "host called clap_plugin_note_name.get with an index out of bounds: 0 >= 0" });
}

TEST (NoteNames, NamedNotesAreListedByKeyThenChannelWithChannelsFromZero)
{
    Bridge bridge;
    // The namer sees channels from 1 to 16; the listing turns them into CLAP's channels from 0, as
    // the expectations show (1 becomes 0, 10 becomes 9).
    bridge.processor->noteNamer = [] (int note, int channel) -> std::optional<juce::String>
    {
        if (note == 60 && channel == 1)
            return juce::String::fromUTF8 ("S\xc4\x81");

        if (note == 36 && (channel == 10 || channel == 16))
            return juce::String ("Dagga ") + juce::String (channel);

        if (note == 127 && channel == 1)
            return juce::String::repeatedString ("n", 300);

        return std::nullopt;
    };

    const auto& names = *bridge.instance->noteName();
    // Four keys and channels have names: (36, 10), (36, 16), (60, 1) and (127, 1).
    ASSERT_EQ (names.count (bridge.plugin()), 4u);

    struct Expected
    {
        const char* name;
        int16_t key;
        int16_t channel;
    };

    // Sorted by key, then channel: both key-36 names come before key 60, and the key-127 name
    // comes last at index 3, checked on its own below.
    const Expected expected[] = { { "Dagga 10", 36, 9 }, { "Dagga 16", 36, 15 }, { "S\xc4\x81", 60, 0 } };

    for (uint32_t index = 0; index < 3; ++index)
    {
        clap_note_name name;
        // A 0x55 fill, so a field get() leaves unwritten, or a name left without a terminator,
        // would fail.
        std::memset (&name, 0x55, sizeof (name));
        ASSERT_TRUE (names.get (bridge.plugin(), index, &name));
        EXPECT_STREQ (name.name, expected[index].name);
        // -1 is CLAP's wildcard: each name holds for any port.
        EXPECT_EQ (name.port, -1);
        EXPECT_EQ (name.key, expected[index].key);
        EXPECT_EQ (name.channel, expected[index].channel);
    }

    clap_note_name longName {};
    ASSERT_TRUE (names.get (bridge.plugin(), 3, &longName));
    // The 300-letter name is cut to the 255 bytes the field holds before its terminator.
    EXPECT_EQ (std::string (longName.name), std::string (255, 'n')) << "cut to the field and terminated";

    // 5 * 2048 = 10240: one full pass over keys and channels for count() and one for each of the
    // four get() calls, none reused.
    EXPECT_EQ (bridge.processor->noteNameQueries, 5 * 128 * 16) << "each get collects the names afresh";
    EXPECT_TRUE (bridge.hostErrors().empty());
}

//==================================================================================================
// Track info

clap_track_info trackInfo (uint64_t flags, const char* name, clap_color color)
{
    // Zero-initialised, so the strncpy limit of size - 1 always leaves the last byte as a
    // terminator even for a name that is too long; the audio fields are filled in, but only the
    // flags decide what the bridge passes on.
    clap_track_info info {};
    info.flags = flags;
    std::strncpy (info.name, name, sizeof (info.name) - 1);
    info.color = color;
    info.audio_channel_count = 2;
    info.audio_port_type = CLAP_PORT_STEREO;
    return info;
}

// The name and colour are what the processor should receive for these flags, nullopt where their
// flag is absent; the label names the test instance.
struct TrackCase
{
    const char* label;
    uint64_t flags;
    std::optional<std::string> name;
    std::optional<juce::uint32> colour;
};

class TrackInfo : public ::testing::TestWithParam<TrackCase> {};

TEST_P (TrackInfo, NameAndColourReachTheProcessorAsFlagged)
{
    Bridge bridge;
    // clap_color holds alpha, red, green and blue in that order, so { 0x80, 0x10, 0x20, 0x30 } is
    // expected to arrive as ARGB 0x80102030.
    bridge.host.setTrackInfo (trackInfo (GetParam().flags, "Sit\xc4\x81r", clap_color { 0x80, 0x10, 0x20, 0x30 }));

    // changed() makes the bridge call the host's track_info.get once and hand the processor one
    // track-properties update.
    bridge.instance->trackInfo()->changed (bridge.plugin());

    ASSERT_EQ (bridge.processor->trackProperties.size(), 1u);
    const auto& properties = bridge.processor->trackProperties[0];
    // Whether a name is present is compared first; its text is compared only when both sides have
    // one.
    EXPECT_EQ (properties.name.has_value(), GetParam().name.has_value());

    if (properties.name && GetParam().name)
    {
        EXPECT_EQ (properties.name->toStdString(), *GetParam().name);
    }

    EXPECT_EQ (properties.colourARGB, GetParam().colour);
    EXPECT_EQ (bridge.host.count ("track_info.get"), 1);
    EXPECT_TRUE (bridge.host.logMessages().empty());
}

// The last argument names each instance after its label, such as TrackInfo/nameOnly.
INSTANTIATE_TEST_SUITE_P (
    Flags, TrackInfo,
    ::testing::Values (
        TrackCase { "nameAndColour", CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR, "Sit\xc4\x81r", 0x80102030u },
        TrackCase { "nameOnly", CLAP_TRACK_INFO_HAS_TRACK_NAME, "Sit\xc4\x81r", std::nullopt },
        TrackCase { "colourOnly", CLAP_TRACK_INFO_HAS_TRACK_COLOR, std::nullopt, 0x80102030u },
        TrackCase { "neither", 0, std::nullopt, std::nullopt },
        TrackCase { "otherFlagsAreIgnored",
                    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL | CLAP_TRACK_INFO_IS_FOR_BUS | CLAP_TRACK_INFO_IS_FOR_MASTER,
                    std::nullopt, std::nullopt }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (TrackInfoName, AnUnterminatedNameIsReadNoFurtherThanItsField)
{
    Bridge bridge;

    // A name field filled to the last byte, followed in memory by more letters that are not part
    // of it.
    struct
    {
        // The name is filled with 'q' to all of its 256 bytes, leaving no terminator inside the
        // field.
        clap_track_info info {};
        char beyond[64];
    } padded;

    padded.info.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME;
    std::memset (padded.info.name, 'q', sizeof (padded.info.name));
    std::memset (padded.beyond, 'z', sizeof (padded.beyond));
    bridge.host.setTrackInfo (padded.info);

    bridge.instance->trackInfo()->changed (bridge.plugin());

    ASSERT_EQ (bridge.processor->trackProperties.size(), 1u);
    ASSERT_TRUE (bridge.processor->trackProperties[0].name.has_value());
    // Exactly 256 letters: the whole field is taken and reading stops at its end.
    EXPECT_EQ (bridge.processor->trackProperties[0].name->toStdString(), std::string (256, 'q'));
}

TEST (TrackInfoHost, ThatAnswersFalseTellsTheProcessorNothing)
{
    Bridge bridge;
    // The second argument makes the host's get() answer false; the bridge still asks once, but the
    // processor gets no update.
    bridge.host.setTrackInfo (trackInfo (CLAP_TRACK_INFO_HAS_TRACK_NAME, "x", {}), false);

    bridge.instance->trackInfo()->changed (bridge.plugin());
    EXPECT_EQ (bridge.host.count ("track_info.get"), 1);
    EXPECT_TRUE (bridge.processor->trackProperties.empty());
}

// Logged in both cases of the test below, after any message about a partial interface.
const std::string incompleteTrackInfo = "host called clap_plugin_track_info.changed() but does not provide a complete "
                                        "clap_host_track_info interface";

TEST (TrackInfoHost, ThatIsPartialOrAbsentIsReportedAndNotAsked)
{
    // With a partial interface or none, the bridge never calls get() and the processor hears
    // nothing; the partial case logs one more error before the shared one.
    for (const auto offer : { Offer::partial, Offer::none })
    {
        HostOptions options;
        options.trackInfo = offer;
        Bridge bridge (options);

        bridge.instance->trackInfo()->changed (bridge.plugin());
        EXPECT_EQ (bridge.host.count ("track_info.get"), 0);
        EXPECT_TRUE (bridge.processor->trackProperties.empty());

        if (offer == Offer::partial)
            EXPECT_EQ (bridge.hostErrors(), (Messages { "clap_host_track_info is partially implemented", incompleteTrackInfo }));
        else
            EXPECT_EQ (bridge.hostErrors(), Messages { incompleteTrackInfo });
    }
}

TEST (TrackInfoHost, IsAskedFromTheMainThreadOrTheMistakeIsTheHosts)
{
    Bridge bridge;
    bridge.host.setTrackInfo (trackInfo (CLAP_TRACK_INFO_HAS_TRACK_NAME, "Tabla", {}));
    // changed() runs on the audio thread, so the bridge's own get() call comes from that thread
    // too: the host is logged as misbehaving for the first and the plugin for the second, yet one
    // update still reaches the processor.
    bridge.host.onAudioThread ([&] { bridge.instance->trackInfo()->changed (bridge.plugin()); });

    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING),
               Messages { "Host called the method clap_plugin_track_info.changed() on wrong thread! It must be called on main thread!" });
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_PLUGIN_MISBEHAVING),
               Messages { "Plugin called the method clap_host_track_info.get() on wrong thread! It must be called on main thread!" });
    ASSERT_EQ (bridge.processor->trackProperties.size(), 1u) << "the calls go on";
}

} // namespace
} // namespace velmora::test
