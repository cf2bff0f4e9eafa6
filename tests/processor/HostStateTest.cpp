// The host state blob: its form, the round trip, and every blob that must change nothing.
#include "ProcessorFixture.h"

#include <cstring>
#include <optional>

namespace velmora::test
{
namespace
{
// Reads and writes state only through the processor's host-facing calls, so each test exercises
// the same path a host would use.
class HostState : public WithProcessor
{
protected:
    static juce::MemoryBlock save (VelmoraSantoorProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void load (VelmoraSantoorProcessor& p, const juce::MemoryBlock& block)
    {
        // The size is narrowed to int, as setStateInformation takes it.
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // The values follow the order of parameterIds, so two vectors are equal only when every
    // parameter matches.
    static std::vector<float> allValues (VelmoraSantoorProcessor& p)
    {
        std::vector<float> values;
        for (const char* id : parameterIds)
            values.push_back (plain (p, id));
        return values;
    }
};

// A blob around the given text, with the length field set to declaredLength (the text's size
// by default) and the terminating zero.
juce::MemoryBlock blob (const std::string& text, std::optional<std::int64_t> declaredLength = std::nullopt)
{
    // The layout is the four magic bytes, a four-byte little-endian length, the text and one zero
    // byte, so a blob is 9 bytes longer than its text; the declared length passes through an int
    // cast, so -5 and 1 << 30 are written as given.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (declaredLength.value_or (static_cast<std::int64_t> (text.size()))));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string stateXml (const std::string& rootAttributes, const std::string& children = {}, const std::string& tag = "VelmoraSantoor")
{
    // Produces a single-line document like a saved state: the declaration, one space, then the
    // root; an empty attribute string leaves "<VelmoraSantoor >", which still parses.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + rootAttributes + ">" + children + "</" + tag + ">";
}
} // namespace

TEST_F (HostState, BlobOfANewInstance)
{
    const auto block = save (*processor);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts only the text, leaving out the 8-byte header and the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<std::uint32_t> (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const std::string text (bytes + 8, block.getSize() - 9);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmoraSantoor ", 0), 0u) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VelmoraSantoor");
    // A new instance starts on factory/Concert, not dirty, with a UI scale of 0.8.
    EXPECT_EQ (xml->getStringAttribute ("preset"), "factory/Concert");
    EXPECT_EQ (xml->getStringAttribute ("presetDirty"), "0");
    EXPECT_FLOAT_EQ (static_cast<float> (xml->getDoubleAttribute ("uiScale")), 0.8f);
    EXPECT_EQ (xml->getNumChildElements(), 23);
    // All 23 children are PARAM elements with id as their first attribute and value as their
    // second.
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
    }
    const auto* a4 = xml->getChildByAttribute ("id", "a4");
    ASSERT_NE (a4, nullptr);
    EXPECT_EQ (a4->getDoubleAttribute ("value"), 440.0);

    // The root's three attributes come after nothing else of ours, in this order.
    const auto uiScaleAt = text.find ("uiScale=");
    const auto presetAt = text.find ("preset=");
    const auto dirtyAt = text.find ("presetDirty=");
    EXPECT_LT (uiScaleAt, presetAt);
    EXPECT_LT (presetAt, dirtyAt);

    // Saving into a block that already holds bytes replaces them.
    juce::MemoryBlock reused (1000, true);
    processor->getStateInformation (reused);
    EXPECT_EQ (reused, block);
}

TEST_F (HostState, SaveThenLoadRestoresEverything)
{
    // Changing any parameter marks the preset dirty, and the dirty flag must survive the round
    // trip too.
    setPlain ("volume", -7.5f);
    setPlain ("thaat", 8.0f);
    setPlain ("a4", 432.0f);
    setPlain ("bend_time", 2.25f);
    processor->uiScale = 1.25f;
    ASSERT_TRUE (processor->presetDirty.load());
    const auto block = save (*processor);
    const auto before = allValues (*processor);

    auto other = makeProcessor();
    int calls = 0;
    // Counts the preset notifications on the second instance, so the test can check that the load
    // fires exactly one.
    other->onPresetChanged = [&] { ++calls; };
    load (*other, block);
    EXPECT_EQ (allValues (*other), before);
    EXPECT_EQ (other->currentPresetKey, "factory/Concert");
    EXPECT_TRUE (other->presetDirty.load());
    EXPECT_EQ (other->uiScale.load(), 1.25f);
    EXPECT_EQ (calls, 1);
    deliverUpdate (*other);
    EXPECT_EQ (calls, 1);   // the restored parameters do not count as a change

    // And the second instance saves the same blob again.
    EXPECT_EQ (save (*other), block);
}

TEST_F (HostState, ANewInstancesBlobLoadsAsDefaultsWithTheFlagClear)
{
    // The fresh blob carries presetDirty 0, so loading it clears the flag set by the volume
    // change.
    const auto fresh = save (*processor);
    setPlain ("volume", 6.0f);
    ASSERT_TRUE (processor->presetDirty.load());
    load (*processor, fresh);
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), 0.0f);
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
    // One notification comes from the load; the parameter change before it adds none here.
    EXPECT_EQ (presetChangedCalls, 1);
}

TEST_F (HostState, RejectedBlobsChangeNothingAndCallNothing)
{
    // A known non-default state with the counter zeroed afterwards, so any change or call caused
    // by a rejected blob shows up.
    setPlain ("volume", 6.0f);
    processor->uiScale = 1.5f;
    processor->currentPresetKey = "user/Mine";
    deliverUpdate (*processor);
    presetChangedCalls = 0;
    const auto values = allValues (*processor);

    // The same processor accepts this blob at the end, so each rejection below is caused by the
    // damage to that case and not by the processor.
    const auto good = blob (stateXml ("uiScale=\"1.0\" preset=\"factory/Concert\" presetDirty=\"0\"",
                                      "<PARAM id=\"volume\" value=\"-3\"/>"));
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    // Cuts of 0 to 8 bytes hold at most the header and no text.
    for (std::size_t n = 0; n <= 8; ++n)
        cases.emplace_back ("only " + std::to_string (n) + " bytes", juce::MemoryBlock (good.getData(), n));
    for (int i = 0; i < 4; ++i)
    {
        auto wrong = good;
        // Flipping bit 0x20 changes each magic byte in turn, one case per byte.
        static_cast<char*> (wrong.getData())[i] ^= 0x20;
        cases.emplace_back ("magic byte " + std::to_string (i), wrong);
    }
    auto zeroLength = good;
    // Zeroes the four length bytes at offset 4, declaring no text at all.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    cases.emplace_back ("length 0", zeroLength);
    cases.emplace_back ("negative length", blob (stateXml ("uiScale=\"1.0\""), -5));
    cases.emplace_back ("not XML", blob ("this is not xml at all"));
    // The 18 bytes start with a zero, so the valid root after it must not be reached.
    cases.emplace_back ("empty text", blob (std::string ("\0<VelmoraSantoor/>", 18)));
    cases.emplace_back ("other root", blob (stateXml ("uiScale=\"1.0\"", "", "SomethingElse")));
    // A document type whose entities expand into each other must be refused, not expanded into the
    // preset key.
    cases.emplace_back ("document type",
                        blob ("<?xml version=\"1.0\"?><!DOCTYPE VelmoraSantoor [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                              "<VelmoraSantoor uiScale=\"1.0\" preset=\"&b;\"/>"));
    std::string deep;   // well-formed, so only the depth bound refuses it
    // Wraps 600 levels of elements around an empty string.
    for (int i = 0; i < 600; ++i)
        deep = "<a>" + deep + "</a>";
    cases.emplace_back ("nested too deeply", blob (stateXml ("uiScale=\"1.0\"", deep)));
    // A preset key of 1 << 20 = 1048576 characters pushes the blob past the size limit.
    cases.emplace_back ("too large", blob (stateXml ("uiScale=\"1.0\" preset=\"" + std::string (1 << 20, 'x') + "\"")));

    for (const auto& [what, block] : cases)
    {
        // applyState reports the rejection, and the host call on the same blob must then leave
        // values, scale, key, flag and counter as they were.
        EXPECT_FALSE (processor->applyState (block.getData(), static_cast<int> (block.getSize()))) << what;
        load (*processor, block);
        EXPECT_EQ (allValues (*processor), values) << what;
        EXPECT_EQ (processor->uiScale.load(), 1.5f) << what;
        EXPECT_EQ (processor->currentPresetKey, "user/Mine") << what;
        EXPECT_TRUE (processor->presetDirty.load()) << what;
        EXPECT_EQ (presetChangedCalls, 0) << what;
    }
    // A null pointer with a non-zero size must be refused too, without a notification.
    processor->setStateInformation (nullptr, 100);
    EXPECT_FALSE (processor->applyState (nullptr, 100));
    EXPECT_EQ (presetChangedCalls, 0);

    // The same processor does take a good blob.
    EXPECT_TRUE (processor->applyState (good.getData(), static_cast<int> (good.getSize())));
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), -3.0f);
    EXPECT_EQ (presetChangedCalls, 1);
}

TEST_F (HostState, UiScaleIsClampedAndNeverNonFinite)
{
    struct Case { const char* attribute; float expected; };
    // The UI scale is clamped to 0.75..2.0; a missing attribute, nan, an infinity or an exponent
    // too large to parse gives the default 0.8, while "big" ends up at the lower bound and a
    // zero-padded exponent still parses to 1.25.
    const Case cases[] = {
        { "uiScale=\"5\"", 2.0f },     { "uiScale=\"0.1\"", 0.75f },  { "uiScale=\"1.25\"", 1.25f },
        { "", 0.8f },                  { "uiScale=\"big\"", 0.75f },  { "uiScale=\"nan\"", 0.8f },
        { "uiScale=\"inf\"", 0.8f },   { "uiScale=\"-inf\"", 0.8f },  { "uiScale=\"1e300\"", 2.0f },
        { "uiScale=\"0.75\"", 0.75f }, { "uiScale=\"2.0\"", 2.0f },  { "uiScale=\"1e9999999999\"", 0.8f },
        { "uiScale=\"125e-00000000002\"", 1.25f },
    };
    for (const auto& c : cases)
    {
        // Resetting first means each expectation comes from that load alone.
        processor->uiScale = 1.0f;
        load (*processor, blob (stateXml (c.attribute)));
        EXPECT_EQ (processor->uiScale.load(), c.expected) << c.attribute;
    }
}

TEST_F (HostState, ParameterValuesThatAreNotFiniteNumbersGiveTheDefault)
{
    struct Case { const char* value; float expected; };
    const Case cases[] = {
        { "nan", 0.0f }, { "inf", 0.0f }, { "-inf", 0.0f }, { "1e400", 0.0f },   // default
        { "1e300", 12.0f }, { "-1e300", -24.0f },                                // clamped into the range
        { "-6.5", -6.5f },
        { "3e12345678901", 0.0f }, { "-2.5e0000000000000", -2.5f },             // an exponent beyond any int
    };
    // The parameter tree reads a value from any child carrying a parameter id, whatever its tag.
    for (const char* tag : { "PARAM", "OTHER" })
        for (const auto& c : cases)
        {
            // Starting at 6 each time tells a default 0 apart from a value left over from the case
            // before.
            setPlain ("volume", 6.0f);
            load (*processor, blob (stateXml ("", std::string ("<") + tag + " id=\"volume\" value=\"" + c.value + "\"/>")));
            EXPECT_FLOAT_EQ (plain (*processor, "volume"), c.expected) << tag << " " << c.value;
            // No case may leave any parameter non-finite, not only the volume.
            for (const char* id : parameterIds)
                EXPECT_TRUE (std::isfinite (plain (*processor, id))) << id;
        }

    // A repeated attribute: the first finite value counts.
    load (*processor, blob (stateXml ("", R"(<PARAM id="volume" value="nan" value="inf" value="-2.5" value="nan"/>)")));
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), -2.5f);
    setPlain ("volume", 6.0f);
    // No finite copy is given, so the default 0 applies, not the 6 set before.
    load (*processor, blob (stateXml ("", R"(<PARAM id="volume" value="nan" value="-inf"/>)")));
    EXPECT_FLOAT_EQ (plain (*processor, "volume"), 0.0f);
}

TEST_F (HostState, AStateWithRepeatedAttributesSavesWhatItLoaded)
{
    // The first copy of an attribute is the one read; the next save must carry that one, on the
    // root and on the parameters alike.
    load (*processor, blob (stateXml (R"(presetDirty="1" presetDirty="0" preset="factory/Kafi" preset="user/Other")",
                                      R"(<PARAM id="volume" value="-2.5" value="6"/><PARAM id="reverb" value="0.3" value="0.9" value="0.1"/>)")));
    ASSERT_FLOAT_EQ (plain (*processor, "volume"), -2.5f);
    ASSERT_FLOAT_EQ (plain (*processor, "reverb"), 0.3f);
    ASSERT_TRUE (processor->presetDirty.load());
    ASSERT_EQ (processor->currentPresetKey, "factory/Kafi");

    // Saving writes back the first copies it read: -2.5, 0.3, dirty and factory/Kafi.
    const auto saved = save (*processor);
    const auto other = makeProcessor();
    load (*other, saved);
    EXPECT_FLOAT_EQ (plain (*other, "volume"), -2.5f);
    EXPECT_FLOAT_EQ (plain (*other, "reverb"), 0.3f);
    EXPECT_TRUE (other->presetDirty.load());
    EXPECT_EQ (other->currentPresetKey, "factory/Kafi");

    // The second save matches the first byte for byte.
    EXPECT_EQ (save (*other), saved);
}

TEST_F (HostState, RootTagMatchesWithoutRegardToCaseAndMissingAttributesTakeDefaults)
{
    processor->uiScale = 1.5f;
    processor->presetDirty = true;
    // The root tag here is all lower case, and the root carries no attributes.
    load (*processor, blob (stateXml ("", "<PARAM id=\"reverb\" value=\"0.55\"/>", "velmorasantoor")));
    EXPECT_FLOAT_EQ (plain (*processor, "reverb"), 0.55f);
    // The missing attributes give a UI scale of 0.8, an empty key and a clear flag, not the values
    // set just before.
    EXPECT_EQ (processor->uiScale.load(), 0.8f);
    EXPECT_EQ (processor->currentPresetKey, "");
    EXPECT_FALSE (processor->presetDirty.load());
    EXPECT_EQ (presetChangedCalls, 1);
}

TEST_F (HostState, PresetDirtyReadsAsABoolean)
{
    struct Case { const char* text; bool dirty; };
    // Only "0", "no", "false" and the empty text read as clean here; "1", "2", "true" and "YES"
    // all read as dirty.
    const Case cases[] = { { "1", true }, { "0", false }, { "true", true }, { "YES", true }, { "2", true },
                           { "no", false }, { "", false }, { "false", false } };
    for (const auto& c : cases)
    {
        load (*processor, blob (stateXml (std::string ("presetDirty=\"") + c.text + "\"")));
        EXPECT_EQ (processor->presetDirty.load(), c.dirty) << c.text;
    }
}

TEST_F (HostState, DeclaredLengthIsBoundedByTheBytesPresent)
{
    const auto text = stateXml ("uiScale=\"1.5\" preset=\"user/Gone\"");
    // A length beyond the bytes given uses the bytes given.
    load (*processor, blob (text, 1 << 30));
    EXPECT_EQ (processor->uiScale.load(), 1.5f);
    EXPECT_EQ (processor->currentPresetKey, "user/Gone");

    // Bytes after the declared length are not read.
    load (*processor, blob (stateXml ("uiScale=\"1.25\"") + "garbage<<<>>>", static_cast<std::int64_t> (stateXml ("uiScale=\"1.25\"").size())));
    EXPECT_EQ (processor->uiScale.load(), 1.25f);
}

TEST_F (HostState, ARestoredKeyNeedNotNameAPreset)
{
    load (*processor, blob (stateXml ("preset=\"user/Nobody Has This\" presetDirty=\"0\"")));
    EXPECT_EQ (processor->currentPresetKey, "user/Nobody Has This");
    // Stepping from a key that names no preset moves to factory/Concert.
    processor->stepPreset (1);
    EXPECT_EQ (processor->currentPresetKey, "factory/Concert");
}

TEST_F (HostState, KeysKeepTheirUtf8)
{
    // The key holds multi-byte UTF-8 characters, which must come back as the same bytes.
    const std::string name = "user/R\xC4\x81g \xE0\xA4\xB8";   // "Rāg स"
    processor->currentPresetKey = name;
    const auto block = save (*processor);
    auto other = makeProcessor();
    load (*other, block);
    EXPECT_EQ (other->currentPresetKey, name);
}
} // namespace velmora::test
