// The built "Velmora Santoor.clap", loaded and driven through the test host as a CLAP host would.
#include "BinaryFixture.h"
#include "Phrase.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace velmora::test
{
namespace
{

using namespace testhost;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

//==================================================================================================
TEST (PluginBinary, IsASharedObjectExportingOnlyClapEntry)
{
    EXPECT_EQ (std::filesystem::path (pluginPath).filename(), "Velmora Santoor.clap");
    EXPECT_NE (run ("readelf -h " + quoted (pluginPath)).find ("DYN (Shared object file)"), std::string::npos);

    std::set<std::string> exported;

    // nm prints one "address type name" line per defined dynamic symbol; a line that does not
    // yield all three fields is not added to the set.
    for (const auto& line : lines (run ("nm -D --defined-only " + quoted (pluginPath))))
    {
        std::istringstream fields (line);
        std::string address, type, name;

        if (fields >> address >> type >> name)
            exported.insert (name);
    }

    // Set equality fails on an extra exported symbol as well as on a missing clap_entry, so the
    // binary must expose exactly one dynamic symbol.
    EXPECT_EQ (exported, std::set<std::string> { "clap_entry" });
}

#if VELMORA_CLAP_STATIC_RUNTIME
// Compiled only when the runtime is linked statically; the dynamic section must then list neither
// the C++ library nor the GCC support library, and the whole section is printed on failure.
TEST (PluginBinary, CarriesTheLanguageRuntimeInside)
{
    const auto dynamic = run ("readelf -d " + quoted (pluginPath));
    EXPECT_EQ (dynamic.find ("libstdc++"), std::string::npos) << dynamic;
    EXPECT_EQ (dynamic.find ("libgcc_s"), std::string::npos) << dynamic;
}
#endif

TEST (PluginBinary, EntryRecordSpeaksClap127AndInitialisesForAnyPath)
{
    PluginModule module (pluginPath);
    const auto& entry = module.entry();

    EXPECT_EQ (entry.clap_version.major, 1u);
    EXPECT_EQ (entry.clap_version.minor, 2u);
    EXPECT_EQ (entry.clap_version.revision, 7u);
    // init returns true both for an empty path and for a path that does not exist.
    EXPECT_TRUE (entry.init (""));
    EXPECT_TRUE (entry.init ("/no/such/place.clap"));
    entry.deinit();
}

// One id to pass to get_factory, with whether a factory is expected back.
struct FactoryCase
{
    const char* id;
    bool found;
};

class FactoryIds : public ::testing::TestWithParam<FactoryCase> {};

TEST_P (FactoryIds, OnlyThePluginFactoryIsOffered)
{
    PluginModule module (pluginPath);
    // The id is passed unchanged, so the nullptr case reaches get_factory as a null pointer.
    const auto* factory = module.entry().get_factory (GetParam().id);
    EXPECT_EQ (factory != nullptr, GetParam().found);

    if (factory != nullptr)
    {
        // A found factory must be the very object the module reports as its plugin factory,
        // compared by pointer.
        EXPECT_EQ (factory, module.factory());
    }
}

// Only the exact id matches. A change of case, a version suffix, a trailing space, another
// factory's id, an empty string and nullptr all give null.
INSTANTIATE_TEST_SUITE_P (
    Ids, FactoryIds,
    ::testing::Values (FactoryCase { "clap.plugin-factory", true }, FactoryCase { "CLAP.PLUGIN-FACTORY", false },
                       FactoryCase { "clap.plugin-factory/2", false }, FactoryCase { "clap.plugin-factory ", false },
                       FactoryCase { "clap.preset-discovery-factory/2", false }, FactoryCase { "", false },
                       FactoryCase { nullptr, false }));

TEST (PluginBinary, TheFactoryDescribesOneInstrument)
{
    PluginModule module (pluginPath);
    const auto* factory = module.factory();
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (factory->get_plugin_count (factory), 1u);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    // Index 5 is past a count of 1, yet it still returns the single descriptor rather than null.
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 5), d);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, "audio.velmora.santoor");
    EXPECT_STREQ (d->name, "Velmora Santoor");
    EXPECT_STREQ (d->vendor, "Velmora Audio");
    // The URL fields are empty strings, not null pointers, and the features array ends with a null
    // after its two entries.
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->version, "0.1.9");
    EXPECT_STREQ (d->description, "Physically modelled Indian santoor");
    EXPECT_STREQ (d->features[0], "instrument");
    EXPECT_STREQ (d->features[1], "stereo");
    EXPECT_EQ (d->features[2], nullptr);

    TestHost host;
    // An instance created with the default id must point at the same descriptor object the factory
    // hands out.
    PluginInstance instance (host, module.create (host));
    EXPECT_EQ (instance.plugin()->desc, d);
}

class ForeignIds : public ::testing::TestWithParam<const char*> {};

TEST_P (ForeignIds, GiveNullAndOneWarningLine)
{
    PluginModule module (pluginPath);
    TestHost host;

    CaptureStdout();
    EXPECT_EQ (module.create (host, GetParam()), nullptr);
    // The refusal is reported on standard output rather than through the host log. The line quotes
    // the requested id, then the wrapper's own id.
    EXPECT_EQ (GetCapturedStdout(), std::string ("Warning: CLAP asked for plugin_id '") + GetParam()
                                        + "' and JuceCLAPWrapper ID is 'audio.velmora.santoor'\n");
}

// Near misses: one extra character, a prefix of the id, and the display name.
INSTANTIATE_TEST_SUITE_P (Ids, ForeignIds, ::testing::Values ("audio.velmora.santoor!", "audio.velmora", "Velmora Santoor"));

TEST (PluginBinary, ANullPluginIdGivesNull)
{
    PluginModule module (pluginPath);
    TestHost host;

    CaptureStdout();
    // Unlike a foreign id, a null id gives null without writing any warning text.
    EXPECT_EQ (module.create (host, nullptr), nullptr);
    EXPECT_EQ (GetCapturedStdout(), "");
}

TEST (PluginBinary, LoadsAgainAfterBeingUnloaded)
{
    // Each round's objects are destroyed at the end of the loop body in reverse order of
    // declaration: instance, then host, then module. The second round therefore loads the binary
    // again after a full unload, and must init and activate afresh.
    for (int round = 0; round < 2; ++round)
    {
        PluginModule module (pluginPath);
        TestHost host;
        PluginInstance instance (host, module.create (host));
        EXPECT_TRUE (instance.init());
        EXPECT_TRUE (instance.activate (44100.0, 1, 256));
    }
}

//==================================================================================================
TEST_F (Santoor, InitAsksForTheHostExtensionsInOrder)
{
    // The host answers "clap.track-info/1", so its draft id is not asked.
    ASSERT_TRUE (instance.init());
    // The list is compared as a whole, so an added, dropped or reordered query fails it. Each
    // versioned id is followed by its draft form only where the host did not answer the versioned
    // one.
    EXPECT_EQ (host.extensionQueries(),
               (Messages { "clap.log", "clap.thread-check", "clap.thread-pool", "clap.audio-ports", "clap.audio-ports-config",
                           "clap.note-ports", "clap.timer-support", "clap.posix-fd-support", "clap.resource-directory/1",
                           "clap.latency", "clap.gui", "clap.params", "clap.track-info/1",
                           "clap.state", "clap.note-name", "clap.remote-controls/2", "clap.remote-controls.draft/2",
                           "clap.voice-info", "clap.context-menu/1", "clap.context-menu.draft/0", "clap.preset-load/2",
                           "clap.preset-load.draft/2", "clap.undo/4", "clap.scratch-memory/1", "clap.mini-curve-display/3",
                           "clap.webview/3" }));
    // A correct init writes nothing to the host log.
    EXPECT_TRUE (host.logMessages().empty());
}

//==================================================================================================
// Misuse, step by step: every step's result and every report it causes.

struct MisuseCase
{
    // Used by the name generator below as the name of each generated test.
    const char* label;
    // Drives the fresh, uninitialised instance; the steps may also check return values themselves.
    std::function<void (PluginInstance&, TestHost&)> steps;
    // Compared against hostErrors() as a whole, so both order and count matter.
    Messages hostReports; // severity 5, through the host's log
    // The exact text expected on standard error; an empty string when nothing may be written
    // there.
    std::string standardError;
};

// Each case gets the Santoor fixture's own host and instance, so no state carries over between
// cases.
class Misuse : public Santoor, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P (Misuse, IsReportedWithItsExactMessage)
{
    const auto& param = GetParam();

    // Capture starts before the steps run, so every line they write to stderr is part of the
    // comparison.
    CaptureStderr();
    param.steps (instance, host);
    EXPECT_EQ (GetCapturedStderr(), param.standardError);
    EXPECT_EQ (hostErrors(), param.hostReports);
}

// Renders one 32-frame stereo block with no input events and returns the status as given. Cases
// that only care whether processing is refused use this.
clap_process_status emptyBlock (PluginInstance& instance)
{
    EventList in;
    OutputEvents out;
    AudioPort output (2, 32);
    return instance.process (32, &output, in, out);
}

INSTANTIATE_TEST_SUITE_P (
    Lifecycle, Misuse,
    ::testing::Values (
        MisuseCase { "initTwice",
                     [] (PluginInstance& i, TestHost&)
                     {
                         EXPECT_TRUE (i.init());
                         // The second init still returns true; the misuse shows only as a line on
                         // stderr, with the host log left empty.
                         EXPECT_TRUE (i.init());
                     },
                     {}, "clap_plugin.init() has been called twice\n" },
        MisuseCase { "activateBeforeInit", [] (PluginInstance& i, TestHost&) { EXPECT_TRUE (i.activate (48000.0, 1, 512)); }, {},
                     "Host is required to call clap_plugin.init() first\nclap_plugin.activate() was called before clap_plugin.init()\n" },
        MisuseCase { "rateZero",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         // Invalid activation arguments make activate return false. They are
                         // reported through the host log, not on stderr.
                         EXPECT_FALSE (i.activate (0.0, 1, 512));
                     },
                     { "The plugin was activated with an invalid sample rates: 0" }, "" },
        MisuseCase { "minimumFramesZero",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         EXPECT_FALSE (i.activate (48000.0, 0, 512));
                     },
                     { "The plugin was activated with an invalid minimum frame count: 0" }, "" },
        MisuseCase { "maximumFramesTooLarge",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         // 2147483648 is one past the largest signed 32-bit value, so it is
                         // rejected even though it fits the unsigned argument.
                         EXPECT_FALSE (i.activate (48000.0, 1, 2147483648u));
                     },
                     { "The plugin was activated with an invalid maximum frame count: 2147483648" }, "" },
        MisuseCase { "minimumAboveMaximum",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         // Each count is valid on its own; only their order is wrong, and the
                         // report quotes them as min > max.
                         EXPECT_FALSE (i.activate (48000.0, 64, 32));
                     },
                     { "The plugin was activated with an invalid minimum and maximum frame count: min > max: 64 > 32" }, "" },
        MisuseCase { "activateTwiceAtAnotherRate",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         EXPECT_TRUE (i.activate (44100.0, 1, 512));
                         // The second activation at another rate still succeeds. It logs two
                         // reports, the second saying a deactivation is simulated.
                         EXPECT_TRUE (i.activate (48000.5, 1, 512));
                     },
                     { "Plugin was activated twice",
                       "The plugin was activated twice and with different sample rates: 44100 and 48000.5. The host must "
                       "deactivate the plugin first.\nSimulating deactivation." },
                     "" },
        MisuseCase { "processWhileInactive",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         // Without activate, process returns CLAP_PROCESS_ERROR.
                         EXPECT_EQ (emptyBlock (i), CLAP_PROCESS_ERROR);
                     },
                     { "Host called clap_plugin.process() on a deactivated plugin" }, "" },
        MisuseCase { "processWithoutStart",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         i.activate (48000.0, 1, 512);
                         // Activated but not started is still an error: start_processing must come
                         // between activate and process.
                         EXPECT_EQ (emptyBlock (i), CLAP_PROCESS_ERROR);
                     },
                     { "Host called clap_plugin.process() without calling clap_plugin.start_processing()" }, "" },
        MisuseCase { "activateOnTheAudioThread",
                     [] (PluginInstance& i, TestHost& h)
                     {
                         i.init();
                         // The raw activate pointer is called inside onAudioThread so that the
                         // thread check sees the audio thread. The call still returns true and
                         // only logs.
                         h.onAudioThread ([&] { EXPECT_TRUE (i.plugin()->activate (i.plugin(), 48000.0, 1, 512)); });
                         // Undoes the activation made above before the fixture ends.
                         i.deactivate();
                     },
                     { "Host called the method clap_plugin.activate() on wrong thread! It must be called on main thread!" }, "" },
        MisuseCase { "processOnTheMainThread",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         i.activate (48000.0, 1, 512);
                         i.startProcessing();
                         EventList in;
                         OutputEvents out;
                         AudioPort output (2, 32);
                         const auto call = processCall (32, &output, in, out);
                         // Calls the raw process pointer on the test's own thread, bypassing
                         // instance.process. The call still returns CONTINUE; the only trace is
                         // the wrong-thread report.
                         EXPECT_EQ (i.plugin()->process (i.plugin(), &call), CLAP_PROCESS_CONTINUE);
                     },
                     { "Host called the method clap_plugin.process() on wrong thread! It must be called on audio thread!" }, "" },
        MisuseCase { "destroyWhileActive",
                     [] (PluginInstance& i, TestHost&)
                     {
                         i.init();
                         i.activate (48000.0, 1, 512);
                         // Destroying an active instance logs one host report and writes nothing
                         // on stderr.
                         i.destroy();
                     },
                     { "host forgot to deactivate the plugin before destroying it" }, "" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
// The 23 parameters as the host sees them.

struct ParamCase
{
    // Passed to paramIdOf and also used as the name of each EveryParameter case.
    const char* id;
    const char* name;
    const char* defaultText;
    // Text shown at the bottom of the parameter's range.
    const char* lowText;  // at normalised 0
    const char* highText; // at normalised 1
};

// Row order must equal the get_info index order, as checked below. The command-line host tests
// rely on the same order, for example a4 at row 8 and strike at row 11.
const ParamCase santoorParams[] = {
    { "tone", "Tone", "0.00", "-1.00", "1.00" },
    { "resonance", "Resonance", "60 %", "0 %", "100 %" },
    { "decay", "Decay", "1.00x", "0.25x", "2.00x" },
    { "reverb", "Reverb", "20 %", "0 %", "100 %" },
    { "sa", "Sa", "C", "C", "B" },
    { "thaat", "Thaat", "Bilawal", "Bilawal", "Chromatic" },
    { "intonation", "Intonation", "Just", "Just", "Equal" },
    { "off_notes", "Off-raga Notes", "Snap", "Snap", "Mute" },
    { "a4", "A4 Tuning", "440.0 Hz", "415.0 Hz", "466.0 Hz" },
    { "spread", "Unison Spread", "100 %", "0 %", "200 %" },
    { "variation", "Variation", "70 %", "0 %", "100 %" },
    { "strike", "Strike Point", "0.085", "0.040", "0.200" },
    { "roll_speed", "Roll Speed", "1.00x", "0.50x", "1.50x" },
    { "damping", "Hand Damping", "0 %", "0 %", "100 %" },
    { "vel_curve", "Velocity Curve", "0.00", "-1.00", "1.00" },
    { "volume", "Volume", "0.0 dB", "-24.0 dB", "12.0 dB" },
    { "width", "Stereo Width", "80 %", "0 %", "100 %" },
    { "room", "Room Size", "40 %", "0 %", "100 %" },
    { "eq_low", "Bass EQ", "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "eq_high", "Treble EQ", "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "stroke", "Stroke", "40 %", "0 %", "100 %" },
    { "bend_range", "Bend Range", "2 st", "0 st", "12 st" },
    { "bend_time", "Bend Time", "0.80 s", "0.10 s", "4.00 s" },
};

struct SantoorParams : Santoor
{
    // Every test on this fixture starts from an instance that is initialised but not activated.
    void SetUp() override { ASSERT_TRUE (instance.init()); }

    std::string text (clap_id id, double value) const { return valueToText (instance, id, value); }
};

TEST_F (SantoorParams, ThereAre23WithTheStringHashesAsIds)
{
    EXPECT_EQ (params().count (plugin()), 23u);
    // The ids are compared with fixed constants; nothing here derives them.
    EXPECT_EQ (paramIdOf ("tone"), 3565938u);
    EXPECT_EQ (paramIdOf ("a4"), 3059u);
    EXPECT_EQ (paramIdOf ("sa"), 3662u);

    // get_info at index i must give the id of table row i, which ties the table's order to the
    // plugin's order.
    for (uint32_t index = 0; index < 23; ++index)
    {
        clap_param_info info {};
        ASSERT_TRUE (params().get_info (plugin(), index, &info));
        EXPECT_EQ (info.id, paramIdOf (santoorParams[index].id)) << santoorParams[index].id;
    }
}

class EveryParameter : public SantoorParams, public ::testing::WithParamInterface<uint32_t> {};

TEST_P (EveryParameter, InfoValueAndTextsRoundTrip)
{
    const auto index = GetParam();
    const auto& expected = santoorParams[index];
    clap_param_info info {};
    ASSERT_TRUE (params().get_info (plugin(), index, &info));

    EXPECT_STREQ (info.name, expected.name);
    EXPECT_STREQ (info.module, "");
    // The only flag set is automatable.
    EXPECT_EQ (info.flags, static_cast<uint32_t> (CLAP_PARAM_IS_AUTOMATABLE));
    // Every parameter is exposed in normalised form from 0 to 1. The scaled values appear only in
    // the texts.
    EXPECT_EQ (info.min_value, 0.0);
    EXPECT_EQ (info.max_value, 1.0);
    // Each parameter carries a non-null cookie.
    EXPECT_NE (info.cookie, nullptr);

    // A new instance stands at "Concert", which is every default.
    double value = -1.0;
    ASSERT_TRUE (params().get_value (plugin(), info.id, &value));
    EXPECT_EQ (value, info.default_value);
    EXPECT_EQ (text (info.id, info.default_value), expected.defaultText);
    EXPECT_EQ (text (info.id, 0.0), expected.lowText);
    EXPECT_EQ (text (info.id, 1.0), expected.highText);

    // A text the plug-in gives reads back as the same value.
    for (const double normalised : { 0.0, 0.3, info.default_value, 1.0 })
    {
        const auto shown = text (info.id, normalised);
        double parsed = -1.0;
        ASSERT_TRUE (params().text_to_value (plugin(), info.id, shown.c_str(), &parsed)) << shown;
        // Texts are compared, not values, so any parsed value that prints the same text passes.
        // For example, tone's shown "0.00" must parse to something that again prints "0.00".
        EXPECT_EQ (text (info.id, parsed), shown);
    }

    // Text with no number, or no item name, is refused.
    double untouched = -1.0;
    // "loud" holds neither a number nor an item name, so every parameter refuses it. The output
    // stays untouched and no host error is logged.
    EXPECT_FALSE (params().text_to_value (plugin(), info.id, "loud", &untouched));
    EXPECT_EQ (untouched, -1.0);
    EXPECT_TRUE (hostErrors().empty());
}

// Runs indices 0 to 22, naming each case after its table id.
INSTANTIATE_TEST_SUITE_P (Santoor, EveryParameter, ::testing::Range (0u, 23u),
                          [] (const auto& info) { return std::string (santoorParams[info.param].id); });

TEST_F (SantoorParams, MiddlesOfTheTravelAndChoiceSteps)
{
    // Decay spans 0.25x to 2.00x but shows 1.00x at the midpoint, not the linear mean of 1.125x,
    // so its mapping is not linear. Bend time is likewise not linear: 0.80 s at the midpoint, not
    // 2.05 s.
    EXPECT_EQ (text (paramIdOf ("decay"), 0.5), "1.00x");
    EXPECT_EQ (text (paramIdOf ("bend_time"), 0.5), "0.80 s");
    // These two are linear: (415 + 466) / 2 = 440.5 Hz, and (-24 + 12) / 2 = -6.0 dB.
    EXPECT_EQ (text (paramIdOf ("a4"), 0.5), "440.5 Hz");
    EXPECT_EQ (text (paramIdOf ("volume"), 0.5), "-6.0 dB");

    const char* thaats[] = { "Bilawal", "Kalyan", "Khamaj", "Bhairav", "Poorvi", "Marwa", "Kafi", "Asavari", "Bhairavi", "Todi", "Chromatic" };

    // The eleven choices sit at steps of 0.1, so choice k is at k/10. Parsing each name must
    // return that step to within 1e-6.
    for (int k = 0; k <= 10; ++k)
    {
        EXPECT_EQ (text (paramIdOf ("thaat"), k / 10.0), thaats[k]);

        double value = -1.0;
        ASSERT_TRUE (params().text_to_value (plugin(), paramIdOf ("thaat"), thaats[k], &value));
        EXPECT_NEAR (value, k / 10.0, 1e-6);
    }

    clap_param_info tone {};
    params().get_info (plugin(), 0, &tone);
    // Tone's default is the middle of its travel, which shows as "0.00" in its -1 to 1 range.
    EXPECT_EQ (tone.default_value, 0.5);
}

TEST_F (SantoorParams, ChecksOfTheParameterEntryPoints)
{
    clap_param_info info {};
    // 23 is one past the last index.
    EXPECT_FALSE (params().get_info (plugin(), 23, &info));

    char small[1];
    // A one-byte buffer has room only for the terminator, so it is refused as empty.
    EXPECT_FALSE (params().value_to_text (plugin(), paramIdOf ("tone"), 0.5, small, 1));
    char two[2];
    EXPECT_TRUE (params().value_to_text (plugin(), paramIdOf ("tone"), 0.5, two, 2));
    // A two-byte buffer receives the first character of "0.00" plus the terminator, and the call
    // still succeeds.
    EXPECT_STREQ (two, "0");

    double value = 0.0;
    // Id 1 matches no parameter. The report names that id, even though the text is null as well.
    EXPECT_FALSE (params().text_to_value (plugin(), 1, nullptr, &value));

    // Exactly one host error for each refused call, in call order; the truncating call that
    // succeeded logs nothing.
    EXPECT_EQ (hostErrors(), (Messages { "called clap_plugin_params.info with an index out of bounds: 23 >= 23",
                                         "clap_plugin_params.value_to_text called with a empty buffer (less than one character)",
                                         "clap_plugin_params.text_to_value called with invalid param_id: 1" }));
}

//==================================================================================================
struct Playing : Santoor
{
    void SetUp() override
    {
        ASSERT_TRUE (instance.init());
        // Activated at 48 kHz for blocks of 1 to 512 frames, then started, so process is allowed.
        ASSERT_TRUE (instance.activate (48000.0, 1, 512));
        ASSERT_TRUE (instance.startProcessing());
    }

    EventList in;
    OutputEvents out;
    // A stereo output sized for the activation's largest block.
    AudioPort output { 2, 512 };
};

TEST_F (Playing, AHostValueChangesTheParameterWithoutAnEcho)
{
    const auto volume = paramIdOf ("volume");
    in.paramValue (100, volume, 0.5);
    ASSERT_EQ (instance.process (512, &output, in, out), CLAP_PROCESS_CONTINUE);

    double value = 0.0;
    params().get_value (plugin(), volume, &value);
    // get_value returns the sent value exactly.
    EXPECT_EQ (value, 0.5);
    EXPECT_EQ (valueToText (instance, volume, value), "-6.0 dB");
    // A change that came from the host produces no output event in this block.
    EXPECT_EQ (out.size(), 0u);

    in.clear();
    instance.process (512, &output, in, out);
    EXPECT_EQ (out.size(), 0u) << "nothing comes back in the next block either";
    // The plugin does not ask the host for a params flush either.
    EXPECT_EQ (host.count ("params.request_flush"), 0);
}

TEST_F (Playing, BlocksThatCannotBeRenderedSafelyFail)
{
    AudioPort large (2, 1024);
    // 1024 frames exceed the activation's maximum of 512, so the block is refused even though the
    // buffer holds 1024 frames.
    EXPECT_EQ (instance.process (1024, &large, in, out), CLAP_PROCESS_ERROR);
    EXPECT_EQ (hostErrors(), Messages { "Host called clap_plugin.process() with more frames than the maximum frame count of "
                                        "the activation: 1024 > 512" });
}

TEST_F (Playing, NotesPlayThroughTheNotePortIntoTheStereoOutput)
{
    // Only two things are checked: every sample is finite, and the peak is above 1e-3.
    const auto heard = listen (instance, 40, { 64, 62, 0.9 });
    EXPECT_TRUE (heard.finite);
    EXPECT_GT (heard.peak, 1.0e-3f) << "a struck string is heard";
}

//==================================================================================================
// The command-line host

TEST (CommandLineHost, ListsTheParametersWithTheirTexts)
{
    // The params command prints one line per parameter, in table order.
    const auto listing = lines (run (quoted (hostPath) + " " + quoted (pluginPath) + " params"));
    ASSERT_EQ (listing.size(), 23u);
    // Row 8 is a4, with its default text shown in parentheses.
    EXPECT_NE (listing[8].find ("A4 Tuning"), std::string::npos);
    EXPECT_NE (listing[8].find ("(440.0 Hz)"), std::string::npos);
}

TEST (CommandLineHost, SetsParametersThroughTheirTexts)
{
    // Parameters are set by their display texts; a value containing a space is quoted for the
    // shell.
    const auto listing = lines (run (quoted (hostPath) + " --param thaat=Chromatic --param 'resonance=0 %' --param strike=0.05 "
                                     + quoted (pluginPath) + " params"));
    ASSERT_EQ (listing.size(), 23u);
    // Rows 1, 5 and 11 are resonance, thaat and strike. Each shows the text of the value parsed
    // from its argument.
    EXPECT_NE (listing[1].find ("(0 %)  default"), std::string::npos) << listing[1];
    EXPECT_NE (listing[5].find ("(Chromatic)  default"), std::string::npos) << listing[5];
    EXPECT_NE (listing[11].find ("(0.050)  default"), std::string::npos) << listing[11];

    // With stderr merged into the output, an unknown id yields just the single "cannot set" line.
    EXPECT_EQ (run (quoted (hostPath) + " --param nosuch=1 " + quoted (pluginPath) + " params 2>&1"), "cannot set nosuch=1\n");
}

TEST (CommandLineHost, DescribesThePlugin)
{
    const auto text = run (quoted (hostPath) + " " + quoted (pluginPath) + " describe");
    EXPECT_NE (text.find ("id: audio.velmora.santoor\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("features: instrument stereo\n"), std::string::npos) << text;
    // Extension ids are each preceded by a space in the describe output.
    EXPECT_NE (text.find (" clap.params"), std::string::npos) << text;
}

TEST (CommandLineHost, RendersThePhraseIntoAFloatWav)
{
    // The file is written under the directory named by HOME.
    const auto wav = std::filesystem::path (std::getenv ("HOME")) / "phrase.wav";
    const auto report = run (quoted (hostPath) + " --rate 44100 --block 256 --tail 1 " + quoted (pluginPath) + " render "
                             + quoted (wav.string()) + " 2>&1");
    // On failure the merged stdout and stderr report is printed.
    ASSERT_TRUE (std::filesystem::exists (wav)) << report;

    std::ifstream in (wav, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // The samples must start after a 58-byte header.
    ASSERT_GT (bytes.size(), 58u);

    // Little-endian reads. Each byte is cast to uint8_t first, so the sign of a char cannot spread
    // into the high bits.
    const auto u16 = [&] (size_t at) { return static_cast<uint16_t> (static_cast<uint8_t> (bytes[at]) | static_cast<uint8_t> (bytes[at + 1]) << 8); };
    const auto u32 = [&] (size_t at) { return static_cast<uint32_t> (u16 (at) | static_cast<uint32_t> (u16 (at + 2)) << 16); };

    EXPECT_EQ (std::string (bytes.data(), 4), "RIFF");
    EXPECT_EQ (std::string (bytes.data() + 8, 4), "WAVE");
    // Format tag 3, then 2 channels, then 44100 Hz, then 32 bits per sample.
    EXPECT_EQ (u16 (20), 3u) << "IEEE float";
    EXPECT_EQ (u16 (22), 2u);
    EXPECT_EQ (u32 (24), 44100u);
    EXPECT_EQ (u16 (34), 32u);

    // The phrase lasts 4 s, then rings for the tail of 1 s.
    const uint32_t frames = u32 (46);
    // 4 s of phrase plus a 1 s tail is 5 s × 44100 = 220500 frames.
    EXPECT_EQ (frames, 5u * 44100u);
    // Data bytes = frames × 2 channels × 4 bytes = 1,764,000.
    EXPECT_EQ (u32 (54), frames * 8u);
    // Nothing may follow the data chunk.
    EXPECT_EQ (bytes.size(), 58u + frames * 8u);
}

TEST (CommandLineHost, RendersGivenNotesInsteadOfThePhrase)
{
    const auto wav = std::filesystem::path (std::getenv ("HOME")) / "notes.wav";
    const auto report = run (quoted (hostPath) + " --rate 22050 --tail 0.25 --note 60,0.8,0.5 --note 67,0.5,0.75 " + quoted (pluginPath)
                             + " render " + quoted (wav.string()) + " 2>&1");
    // 22050 frames at 22050 Hz is exactly one second.
    EXPECT_NE (report.find ("rendered 22050 frames at 22050 Hz"), std::string::npos) << report;
    // 58 + 22050 × 8 = 176458 bytes.
    EXPECT_EQ (std::filesystem::file_size (wav), 58u + 22050u * 8u);

    // A note given with only two fields is rejected with the usage text.
    EXPECT_NE (run (quoted (hostPath) + " --note 60,0.8 " + quoted (pluginPath) + " render x.wav 2>&1").find ("usage:"), std::string::npos);
}

} // namespace
} // namespace velmora::test
