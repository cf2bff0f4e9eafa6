// The factory presets, user preset files, applying presets and stepping through them.
#include "ProcessorFixture.h"

#include <sys/stat.h>

namespace velmora::test
{
namespace
{
// Builds preset text with every member present. Name, category and params are spliced in verbatim,
// so they must contain no quote or backslash that would break the JSON.
std::string presetJson (const std::string& name, const std::string& params = "{}", const std::string& category = "Classic")
{
    return R"({"name":")" + name + R"(","category":")" + category + R"(","tags":[],"description":"","params":)" + params + "}";
}

std::vector<std::string> names (const std::vector<Preset>& presets)
{
    std::vector<std::string> result;
    for (const auto& p : presets)
        result.push_back (p.name);
    return result;
}

// presetChangedCalls counts onPresetChanged callbacks from processors built by make. The lambda
// captures this, so those processors must not outlive the fixture.
class Presets : public ProcessorFixture
{
protected:
    int presetChangedCalls = 0;

    std::unique_ptr<VelmoraSantoorProcessor> make()
    {
        auto p = makeProcessor();
        p->onPresetChanged = [this] { ++presetChangedCalls; };
        return p;
    }

    void writeUser (const std::string& file, const std::string& json) { writePreset (file, juce::String::fromUTF8 (json.c_str())); }
};

// Expected factory order. The stepping tests rely on Concert at index 0, Kafi Evening at 7,
// Bhairavi Dawn at 8, Yaman Night at 9 and Chromatic last at 10.
const std::vector<std::string> factoryNames { "Concert", "Bright Mallets", "Soft Mallets", "Close and Dry", "Temple Hall", "Shimmer",
                                              "Muted Strokes", "Kafi Evening", "Bhairavi Dawn", "Yaman Night", "Chromatic" };
} // namespace

TEST_F (Presets, FactoryPresetsInResourceOrder)
{
    PresetLibrary library (dataFolder);
    library.loadFactoryPresets();
    EXPECT_EQ (names (library.factoryPresets), factoryNames);

    using C = PresetCategory;
    const std::vector<C> categories { C::Classic, C::Classic, C::Classic, C::Room, C::Room, C::Character,
                                      C::Character, C::Raga, C::Raga, C::Raga, C::Classic };
    // Each factory preset names only the values it sets. Concert names none, so applying it leaves
    // every parameter at its default.
    const std::vector<std::map<std::string, float>> params {
        {},
        { { "tone", 0.6f }, { "eq_high", 1.5f } },
        { { "tone", -0.6f }, { "reverb", 0.3f } },
        { { "reverb", 0.0f }, { "width", 0.9f } },
        { { "reverb", 0.4f }, { "room", 0.9f }, { "width", 0.9f } },
        { { "spread", 1.8f }, { "resonance", 1.0f }, { "reverb", 0.3f } },
        { { "damping", 0.8f }, { "decay", 0.7f }, { "reverb", 0.12f } },
        { { "sa", 2.0f }, { "thaat", 6.0f } },
        { { "sa", 1.0f }, { "thaat", 8.0f }, { "tone", -0.3f } },
        { { "sa", 2.0f }, { "thaat", 1.0f } },
        { { "thaat", 10.0f }, { "intonation", 1.0f } },
    };
    // Guards the indexing below against a shorter list.
    ASSERT_EQ (library.factoryPresets.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
    {
        const auto& p = library.factoryPresets[i];
        EXPECT_EQ (p.category, categories[i]) << p.name;
        EXPECT_EQ (p.params, params[i]) << p.name;
        EXPECT_TRUE (p.tags.empty());
        EXPECT_FALSE (p.isUser);
    }
    EXPECT_EQ (library.factoryPresets[0].description, "The santoor as it is: Bilawal on C, just intonation, a little room.");
    EXPECT_EQ (library.factoryPresets[10].description, "A string for every note, equal temperament: plays anything.");
}

// Neither a missing data folder nor a missing Presets folder is an error; both simply yield an
// empty list.
TEST_F (Presets, MissingFoldersGiveNoUserPresets)
{
    PresetLibrary library (dataFolder);   // the data folder does not exist
    library.scanUserPresets();
    EXPECT_TRUE (library.userPresets.empty());

    ASSERT_TRUE (dataFolder.createDirectory());   // the data folder without "Presets"
    library.scanUserPresets();
    EXPECT_TRUE (library.userPresets.empty());
}

// Only six entries are read: the four numbered files, the hidden one and the link to "3". Broken,
// empty, too deep, nameless, oversized, wrong-extension, nested-folder, directory, FIFO and
// device-link entries are all skipped. Names then sort without regard to case, so "A" comes first
// and "abcd" appears twice.
TEST_F (Presets, UserFilesAreReadSortedAndBadOnesSkipped)
{
    writeUser ("1.santoorpreset", presetJson ("b"));
    writeUser ("2.santoorpreset", presetJson ("A", R"({"tone":0.5})"));
    writeUser ("3.santoorpreset", presetJson ("abcd"));
    writeUser ("4.santoorpreset", presetJson ("abc"));
    writeUser (".hidden.santoorpreset", presetJson ("hidden"));
    writeUser ("broken.santoorpreset", R"({"name":"broken","category":)");
    writeUser ("wrong.json", presetJson ("wrong extension"));
    writeUser ("upper.SANTOORPRESET", presetJson ("wrong case"));
    writeUser ("noname.santoorpreset", presetJson (""));
    writeUser ("empty.santoorpreset", "");
    // 5000 opening brackets exceed the parser's nesting limit, so this file is refused.
    writeUser ("deep.santoorpreset", std::string (5000, '['));
    ASSERT_TRUE (presetsFolder().getChildFile ("sub").createDirectory());
    ASSERT_TRUE (presetsFolder().getChildFile ("sub/inner.santoorpreset").replaceWithText (presetJson ("inner")));
    ASSERT_TRUE (presetsFolder().getChildFile ("folder.santoorpreset").createDirectory());
    // Padding by maxPresetTextBytes spaces pushes the file past the size limit.
    ASSERT_TRUE (presetsFolder().getChildFile ("big.santoorpreset")
                     .replaceWithText (presetJson ("big") + std::string (maxPresetTextBytes, ' ')));
    // Neither a FIFO nor a link to a device is opened: either would block or read forever.
    ASSERT_EQ (::mkfifo (presetsFolder().getChildFile ("pipe.santoorpreset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presetsFolder().getChildFile ("zero.santoorpreset"), true));
    // A link to a regular preset file is followed, adding a second "abcd".
    ASSERT_TRUE (presetsFolder().getChildFile ("3.santoorpreset").createSymbolicLink (presetsFolder().getChildFile ("link.santoorpreset"), true));

    PresetLibrary library (dataFolder);
    library.scanUserPresets();
    EXPECT_EQ (names (library.userPresets), (std::vector<std::string> { "A", "abc", "abcd", "abcd", "b", "hidden" }));
    for (const auto& p : library.userPresets)
        EXPECT_TRUE (p.isUser);
    // After sorting, "A" is first, and it is the only file with params.
    EXPECT_EQ (library.userPresets[0].params.at ("tone"), 0.5f);
}

// A user preset named Concert does not take the startup slot. The key stays factory and volume
// stays 0 rather than -12, while the user file is still scanned.
TEST_F (Presets, NewInstanceAppliesConcert)
{
    writeUser ("c.santoorpreset", presetJson ("Concert", R"({"volume":-12})"));
    auto processor = make();
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), 0.0f);
    EXPECT_EQ (processor->getPresetLibrary().userPresets.size(), 1u);
}

// Volume is first moved to 6 to make the preset dirty. The update is then delivered and the
// counter reset, so only calls caused by applyPreset are counted below.
TEST_F (Presets, ApplyingSetsEveryParameterInItsOwnGesture)
{
    auto processor = make();
    auto& volume = parameter (*processor, "volume");
    volume.setValueNotifyingHost (volume.convertTo0to1 (6.0f));
    ASSERT_TRUE (processor->presetDirty.load());
    deliverUpdate (*processor);
    presetChangedCalls = 0;

    struct Recorder final : juce::AudioProcessorParameter::Listener
    {
        std::vector<std::pair<int, char>> events;   // parameter index, 'b' / 'v' / 'e'
        void parameterValueChanged (int index, float) override { events.emplace_back (index, 'v'); }
        void parameterGestureChanged (int index, bool starting) override { events.emplace_back (index, starting ? 'b' : 'e'); }
    } recorder;
    for (auto* p : processor->getParameters())
        p->addListener (&recorder);

    Preset preset;
    preset.name = "Test";
    preset.isUser = true;
    preset.params = { { "tone", 5.0f }, { "sa", 2.6f }, { "reverb", 1.0f }, { "a4", 100.0f }, { "nonsense", 3.0f },
                      { "strike", 0.0853f }, { "bend_range", 3.4f } };
    processor->applyPreset (preset);

    for (auto* p : processor->getParameters())
        p->removeListener (&recorder);

    // 23 parameters × 3 events. Each parameter, in index order, gets begin, one value change and
    // end, with no interleaving, even when its value does not change.
    ASSERT_EQ (recorder.events.size(), 69u);
    for (int i = 0; i < 23; ++i)
    {
        EXPECT_EQ (recorder.events[static_cast<std::size_t> (3 * i)], std::make_pair (i, 'b'));
        EXPECT_EQ (recorder.events[static_cast<std::size_t> (3 * i + 1)], std::make_pair (i, 'v'));
        EXPECT_EQ (recorder.events[static_cast<std::size_t> (3 * i + 2)], std::make_pair (i, 'e'));
    }

    // Values are clamped, rounded and snapped: tone 5 → 1, sa 2.6 → index 3, a4 100 → 415, strike
    // 0.0853 → 0.085, bend_range 3.4 → 3. The unknown "nonsense" key is ignored.
    EXPECT_FLOAT_EQ (plain (*processor, "tone"), 1.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "sa"), 3.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "reverb"), 1.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "a4"), 415.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "strike"), 0.085f);
    EXPECT_FLOAT_EQ (plain (*processor, "bend_range"), 3.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), 0.0f);   // not named: back to its default
    EXPECT_FLOAT_EQ (plain (*processor, "decay"), 1.0f);
    // applyPreset clears dirty and reports the change itself, once. Delivering the update
    // afterwards must not report it a second time.
    EXPECT_EQ (processor->currentPresetKey, "user/Test");
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 1);
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 1);

    // A later edit marks the preset dirty again, and that change is reported through the delivered
    // update.
    volume.setValueNotifyingHost (volume.convertTo0to1 (-3.0f));
    EXPECT_TRUE (processor->presetDirty.load());
    deliverUpdate (*processor);
    EXPECT_EQ (presetChangedCalls, 2);
}

TEST_F (Presets, NumbersBeyondFloatInAFileGiveTheEndsOfTheRangeAndNaNTheDefault)
{
    // 1e400 is read as an infinity: as a float out of range it is clamped, like 5 or -7 would be.
    writeUser ("huge.santoorpreset", presetJson ("Huge", R"({"tone":1e400,"volume":-1e400,"a4":-1e39,"sa":1e39,"reverb":1e38})"));
    auto processor = make();
    processor->stepPreset (-1);   // from Concert back to the last entry, the one user preset
    ASSERT_EQ (processor->currentPresetKey, "user/Huge");
    // -1e39 and 1e39 also exceed float and become infinities of their sign, so a4 lands on 415 and
    // sa on its last index 11. 1e38 is a finite float and is simply clamped.
    EXPECT_EQ (plain (*processor, "tone"), 1.0f);
    EXPECT_EQ (plain (*processor, "volume"), -24.0f);
    EXPECT_EQ (plain (*processor, "a4"), 415.0f);
    EXPECT_EQ (plain (*processor, "sa"), 11.0f);
    EXPECT_EQ (plain (*processor, "reverb"), 1.0f);

    // A preset built in code: NaN falls back to the parameter's default, while minus infinity
    // clamps like any too-small number.
    Preset notANumber;
    notANumber.name = "NaN";
    notANumber.params = { { "tone", std::numeric_limits<float>::quiet_NaN() }, { "volume", -std::numeric_limits<float>::infinity() } };
    processor->applyPreset (notANumber);
    EXPECT_EQ (plain (*processor, "tone"), 0.0f);   // its default
    EXPECT_EQ (plain (*processor, "volume"), -24.0f);
}

// With two user presets the cycle has 13 entries, the users sorted after the factory ones as
// Another then Yours. From Concert at 0: +1 gives Bright Mallets; 1 − 2 wraps to 12 (Yours); then
// 11 and 10; (10 + 3) mod 13 = 0; (0 + 72) mod 13 = 7, Kafi Evening. Each of the six steps reports
// once.
TEST_F (Presets, SteppingWalksFactoryThenUserPresets)
{
    writeUser ("x.santoorpreset", presetJson ("Yours", R"({"volume":-12})"));
    writeUser ("y.santoorpreset", presetJson ("Another"));
    auto processor = make();

    processor->stepPreset (1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Bright Mallets");
    EXPECT_FLOAT_EQ (plain (*processor, "tone"), 0.6f);
    EXPECT_FLOAT_EQ (plain (*processor, "eq_high"), 1.5f);

    processor->stepPreset (-2);
    EXPECT_EQ (processor->currentPresetKey, "user/Yours");   // wrapped to the last entry
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), -12.0f);
    // Yours names only volume, so tone returns to its default instead of keeping Bright Mallets'
    // 0.6.
    EXPECT_FLOAT_EQ (plain (*processor, "tone"), 0.0f);

    processor->stepPreset (-1);
    EXPECT_EQ (processor->currentPresetKey, "user/Another");
    processor->stepPreset (-1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Chromatic");
    processor->stepPreset (3);
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
    processor->stepPreset (13 * 5 + 7);
    EXPECT_EQ (processor->currentPresetKey, "factory/Kafi Evening");
    EXPECT_EQ (presetChangedCalls, 6);
}

TEST_F (Presets, SteppingFromFactoryConcertBothWays)
{
    auto processor = make();
    processor->stepPreset (-1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Chromatic");
    EXPECT_FLOAT_EQ (plain (*processor, "thaat"), 10.0f);
    EXPECT_FLOAT_EQ (plain (*processor, "intonation"), 1.0f);
    processor->stepPreset (1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
}

// A key that matches no entry steps from outside the list. Any positive delta lands on the first
// entry, while zero and negative deltas land on the last.
TEST_F (Presets, SteppingFromAnUnmatchedKey)
{
    struct Case { int delta; const char* key; };
    for (const auto& c : { Case { 1, "factory/Concert" }, Case { -1, "factory/Chromatic" }, Case { 0, "factory/Chromatic" },
                           Case { 5, "factory/Concert" } })
    {
        // A fresh processor per case, so each step starts from the unmatched key alone.
        auto processor = make();
        processor->currentPresetKey = "user/Deleted Since";
        processor->stepPreset (c.delta);
        EXPECT_EQ (processor->currentPresetKey, c.key) << c.delta;
    }
}

// Adding these deltas to an index in int would overflow, yet each expected key follows the
// mathematical modulus of 11.
TEST_F (Presets, ExtremeDeltasDoNotOverflow)
{
    auto processor = make();
    processor->stepPreset (-1);   // Chromatic, index 10 of 11
    processor->stepPreset (std::numeric_limits<int>::max());
    // (10 + 2147483647) mod 11 = 0
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
    processor->stepPreset (std::numeric_limits<int>::min());
    // (0 - 2147483648) mod 11 = 9
    EXPECT_EQ (processor->currentPresetKey, "factory/Yaman Night");
    processor->stepPreset (std::numeric_limits<int>::min() + 1);
    // (9 - 2147483647) mod 11 = 8
    EXPECT_EQ (processor->currentPresetKey, "factory/Bhairavi Dawn");
}

// The 14 entries are 11 factory presets, then Twin, Twin, Zed, and every entry other than the
// twins leaves volume at 0. Stepping goes by position, so both twins, told apart by volume, are
// visited once per loop, and 14 steps return to Concert.
TEST_F (Presets, DuplicateNamesAreAllReachedByStepping)
{
    writeUser ("1.santoorpreset", presetJson ("Twin", R"({"volume":-1})"));
    writeUser ("2.santoorpreset", presetJson ("Twin", R"({"volume":-2})"));
    writeUser ("3.santoorpreset", presetJson ("Zed"));
    auto processor = make();

    std::vector<float> volumesBackwards;
    for (int i = 0; i < 14; ++i)
    {
        processor->stepPreset (-1);
        volumesBackwards.push_back (plain (*processor, "volume"));
    }
    // Zed, Twin, Twin, Chromatic ... Concert: both twins reached, each once, and round again.
    EXPECT_EQ (std::count (volumesBackwards.begin(), volumesBackwards.end(), -1.0f), 1);
    EXPECT_EQ (std::count (volumesBackwards.begin(), volumesBackwards.end(), -2.0f), 1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");

    std::vector<float> volumesForwards;
    for (int i = 0; i < 14; ++i)
    {
        processor->stepPreset (1);
        volumesForwards.push_back (plain (*processor, "volume"));
    }
    EXPECT_EQ (std::count (volumesForwards.begin(), volumesForwards.end(), -1.0f), 1);
    EXPECT_EQ (std::count (volumesForwards.begin(), volumesForwards.end(), -2.0f), 1);
}

// A saved key holds only the name, so both twins share "user/Twin". On restore it resolves to the
// later twin, index 12 of 13, which is why one step forward wraps to Concert instead of reaching
// the other twin.
TEST_F (Presets, ARestoredDuplicateKeyCountsAsTheLastOfItsName)
{
    writeUser ("1.santoorpreset", presetJson ("Twin"));
    writeUser ("2.santoorpreset", presetJson ("Twin"));
    auto processor = make();
    processor->stepPreset (-1);   // the second twin, at the end
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    auto restored = make();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_EQ (restored->currentPresetKey, "user/Twin");
    restored->stepPreset (1);
    EXPECT_EQ (restored->currentPresetKey, "factory/Concert");
}
} // namespace velmora::test
