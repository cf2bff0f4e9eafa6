// Preset objects: parsing, keys and the order of user presets.
#include "Preset.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
// Passes the string's bytes and length, so the parser does not depend on a terminating null.
std::optional<Preset> parse (const std::string& json)
{
    return parsePresetText (json.data(), json.size());
}

// Only the name is set and isUser keeps its default, so keys come out with the factory prefix.
Preset named (std::string name)
{
    Preset p;
    p.name = std::move (name);
    return p;
}
} // namespace

// The category must equal a known name, ignoring case. The name must be a non-empty string or a
// number. An integer part of 19 digits or an exponent of 10 digits refuses the whole text, while
// 18 and 9 digits pass.
TEST (PresetParsing, AcceptsOrSkipsObjects)
{
    struct Case { const char* what; const char* json; bool valid; };
    const Case cases[] = {
        { "complete", R"({"name":"A","category":"Classic","tags":[],"description":"d","params":{}})", true },
        { "category in capitals", R"({"name":"A","category":"ROOM"})", true },
        { "category in mixed case", R"({"name":"A","category":"rAgA"})", true },
        { "category with an extra letter", R"({"name":"A","category":"Rooms"})", false },
        { "missing category", R"({"name":"A"})", false },
        { "category not a string", R"({"name":"A","category":3})", false },
        { "empty name", R"({"name":"","category":"Classic"})", false },
        { "missing name", R"({"category":"Classic"})", false },
        { "numeric name", R"({"name":7,"category":"Classic"})", true },
        { "object name", R"({"name":{"a":1},"category":"Classic"})", false },
        { "array name", R"({"name":["x"],"category":"Classic"})", false },
        { "boolean name", R"({"name":true,"category":"Classic"})", false },
        { "null name", R"({"name":null,"category":"Classic"})", false },
        { "name key in another case", R"({"Name":"A","category":"Classic"})", false },
        { "top level array", R"([{"name":"A","category":"Classic"}])", false },
        { "top level number", "42", false },
        { "not JSON", "name = A", false },
        { "empty text", "", false },
        { "truncated", R"({"name":"A","category":"Classic")", false },
        { "minus at the end", R"({"name":"A","category":"Classic","params":{"tone":-)", false },
        { "minus then space at the end", "[- ", false },
        { "integer of 19 digits", R"({"name":"A","category":"Classic","params":{"tone":1111111111111111111}})", false },
        { "integer part of 19 digits", R"({"name":"A","category":"Classic","params":{"tone":-1111111111111111111.5}})", false },
        { "integer of 18 digits", R"({"name":"A","category":"Classic","params":{"tone":111111111111111111}})", true },
        { "long fraction", R"({"name":"A","category":"Classic","params":{"tone":0.30000000000000000000004}})", true },
        { "exponent of 9 digits", R"({"name":"A","category":"Classic","params":{"tone":1e-444444444}})", true },
        { "exponent of 10 digits", R"({"name":"A","category":"Classic","params":{"tone":-0.5e-4444444444}})", false },
        { "signed exponent of 10 digits", R"({"name":"A","category":"Classic","params":{"tone":1E+9444444443}})", false },
        { "long number in a string", R"({"name":"11111111111111111111111","category":"Classic"})", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.json).has_value(), c.valid) << c.what;
}

// Only string tags survive. Params keep numbers and booleans, true as 1 and false as 0, and drop
// strings, null, arrays and objects. Unknown keys such as "nonsense" are kept, so the filtering
// happens only when a preset is applied.
TEST (PresetParsing, ReadsEveryMember)
{
    const auto p = parse (R"({"name":"Evening","category":"raga","tags":["slow",3,null,"warm",{"x":1}],)"
                          R"("description":"Kafi on D","params":{"sa":2,"thaat":6.0,"reverb":true,"damping":false,)"
                          R"("tone":"0.5","width":null,"room":[1],"stroke":{"v":1},"nonsense":0.25,"a4":441.5}})");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->name, "Evening");
    EXPECT_EQ (p->category, PresetCategory::Raga);
    EXPECT_EQ (p->tags, (std::vector<std::string> { "slow", "warm" }));
    EXPECT_EQ (p->description, "Kafi on D");
    EXPECT_FALSE (p->isUser);
    const std::map<std::string, float> expected { { "a4", 441.5f }, { "damping", 0.0f }, { "nonsense", 0.25f },
                                                  { "reverb", 1.0f }, { "sa", 2.0f }, { "thaat", 6.0f } };
    EXPECT_EQ (p->params, expected);
}

// A mistyped optional member is dropped rather than refusing the file, and a numeric name becomes
// its text, 7.5 giving "7.5".
TEST (PresetParsing, MissingOrMistypedOptionalMembersGiveNothing)
{
    const auto p = parse (R"({"name":"Plain","category":"Character","tags":"slow","params":[1,2]})");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->category, PresetCategory::Character);
    EXPECT_TRUE (p->tags.empty());
    EXPECT_TRUE (p->params.empty());
    EXPECT_EQ (p->description, "");

    const auto numeric = parse (R"({"name":7.5,"category":"Classic","description":{"a":1}})");
    ASSERT_TRUE (numeric.has_value());
    EXPECT_EQ (numeric->name, "7.5");
    EXPECT_EQ (numeric->description, "");   // an object has no text of its own
}

TEST (PresetParsing, NumbersBeyondTheFloatRangeRoundToInfinity)
{
    // Rounded to the nearest float: the largest float stays, and from half its ulp beyond
    // (3.4028235677973366e38, a tie that rounds to the even infinity) the sign's infinity.
    const auto inf = std::numeric_limits<float>::infinity();
    const auto p = parse (R"({"name":"Big","category":"Classic","params":{"tone":1e300,"volume":-1e300,"a4":1e400,)"
                          R"("reverb":-1e400,"room":3.4028234663852886e38,"width":3.4028235677973366e38,"spread":3.4028235e38}})");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->params.at ("tone"), inf);
    EXPECT_EQ (p->params.at ("volume"), -inf);
    EXPECT_EQ (p->params.at ("a4"), inf);
    EXPECT_EQ (p->params.at ("reverb"), -inf);
    EXPECT_EQ (p->params.at ("room"), std::numeric_limits<float>::max());
    EXPECT_EQ (p->params.at ("width"), inf);
    EXPECT_EQ (p->params.at ("spread"), std::numeric_limits<float>::max());
}

// 100 arrays nested inside the object exceed the depth limit.
TEST (PresetParsing, RefusesTextNestedTooDeeplyOrTooLarge)
{
    std::string deep = R"({"name":"Deep","category":"Classic","tags":)";
    for (int i = 0; i < 100; ++i)
        deep += "[";
    for (int i = 0; i < 100; ++i)
        deep += "]";
    deep += "}";
    EXPECT_FALSE (parse (deep).has_value());

    // Brackets inside strings are text, not nesting.
    std::string quoted = R"({"name":"[[[[","category":"Classic","description":")";
    // The escaped quote does not end the string, so the brackets after it are still text.
    quoted += std::string (200, '[') + R"(\"]]"})";
    const auto p = parse (quoted);
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->name, "[[[[");

    // The description alone is maxPresetTextBytes long, so the whole text is over the limit.
    std::string large = R"({"name":"Large","category":"Classic","description":")" + std::string (maxPresetTextBytes, 'x') + R"("})";
    EXPECT_FALSE (parse (large).has_value());
    // A null pointer is refused even when given a nonzero length.
    EXPECT_FALSE (parsePresetText (nullptr, 10).has_value());
}

TEST (PresetParsing, AcceptsAByteOrderMark)
{
    // A leading UTF-8 byte-order mark is skipped before the object is read.
    const auto p = parse ("\xEF\xBB\xBF{\"name\":\"Marked\",\"category\":\"Room\"}");
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->name, "Marked");
}

TEST (PresetKeys, FactoryOrUserPrefix)
{
    auto p = named ("Concert");
    EXPECT_EQ (presetKey (p), "factory/Concert");
    p.isUser = true;
    EXPECT_EQ (presetKey (p), "user/Concert");
}

// Only ASCII letters are lowered before comparing. "Abc" and "aBC" compare equal, so their order
// after a sort is not fixed.
TEST (PresetKeys, NamesSortWithoutRegardToAsciiCase)
{
    std::vector<Preset> presets { named ("b"), named ("A"), named ("abcd"), named ("abc"), named ("Zeta"), named ("_x") };
    std::sort (presets.begin(), presets.end(), presetNameLess);
    std::vector<std::string> names;
    for (const auto& p : presets)
        names.push_back (p.name);
    // '_' (0x5F) lies between the capitals and the small letters: lowering decides.
    EXPECT_EQ (names, (std::vector<std::string> { "_x", "A", "abc", "abcd", "b", "Zeta" }));

    EXPECT_FALSE (presetNameLess (named ("Abc"), named ("aBC")));
    EXPECT_FALSE (presetNameLess (named ("aBC"), named ("Abc")));
    // Bytes compare unsigned: a UTF-8 letter sorts after every ASCII one.
    EXPECT_TRUE (presetNameLess (named ("z"), named ("\xC3\xA9")));
}
} // namespace velmora::test
