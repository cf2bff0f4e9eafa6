#include "Preset.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
// Deepest nesting of arrays and objects handed to the (recursive) JSON parser. A preset
// object nests two levels deep.
constexpr int maxJsonDepth = 64;

std::string toLowerAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return text;
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

// Text of a name or description: strings and numbers only. Any other kind (an object, an array,
// a boolean) has no meaningful text of its own.
std::optional<std::string> textOf (const juce::var& v)
{
    if (v.isString() || isNumber (v))
        return v.toString().toStdString();
    return std::nullopt;
}

std::optional<PresetCategory> categoryFromWord (const std::string& word)
{
    const auto lower = toLowerAscii (word);
    if (lower == "classic")   return PresetCategory::Classic;
    if (lower == "character") return PresetCategory::Character;
    if (lower == "raga")      return PresetCategory::Raga;
    if (lower == "room")      return PresetCategory::Room;
    return std::nullopt;
}

bool isAsciiSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Checks text before the JSON parser sees it. The parser recurses once per level of arrays and
// objects, so the depth is bounded here. It also reads past the end of the text when a minus
// sign has no digit after it, and its integer arithmetic overflows on more than 18 digits before
// a number's point or more than 9 in its exponent; text like that (never a sensible preset) is
// refused. The scan
// walks the same characters the parser will, quotes and escapes included.
bool jsonTextIsSafe (const juce::String& text)
{
    constexpr int maxIntegerDigits = 18;
    constexpr int maxExponentDigits = 9;
    int depth = 0;
    juce::juce_wchar quote = 0;
    juce::juce_wchar before = 0, beforeThat = 0;   // the two characters before the current one
    int digits = 0, digitLimit = -1;
    auto p = text.getCharPointer();

    for (;;)
    {
        const auto c = *p;
        if (c == 0)
            return true;
        ++p;

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && *p != 0)
                ++p;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            // A run of digits is a number's integer part, its fraction (no limit) or its exponent.
            if (! (before >= '0' && before <= '9'))
            {
                const bool exponent = before == 'e' || before == 'E'
                                      || ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E'));
                digitLimit = before == '.' ? -1 : (exponent ? maxExponentDigits : maxIntegerDigits);
                digits = 0;
            }
            if (digitLimit >= 0 && ++digits > digitLimit)
                return false;
        }
        beforeThat = before;
        before = c;

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;
            case '[':
            case '{':
                if (++depth > maxJsonDepth)
                    return false;
                break;
            case ']':
            case '}':
                depth = std::max (0, depth - 1);
                break;
            case '-':
            {
                auto q = p;
                while (isAsciiSpace (*q))
                    ++q;
                if (*q < '0' || *q > '9')
                    return false;
                break;
            }
            default:
                break;
        }
    }
}

// The number as a float, rounded to the nearest as the processor's arithmetic rounds: from half an
// ulp past the largest float on, that is the infinity of the number's sign, which applying the
// preset clamps to the end of the parameter's range. (A plain cast of such a number is undefined.)
float toFloat (double value)
{
    constexpr double firstBeyondFloat = 0x1.ffffffp+127;   // FLT_MAX + half its ulp, a tie that rounds up
    if (std::abs (value) >= firstBeyondFloat)
        return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float> (value);
}
} // namespace

std::optional<Preset> parsePresetJson (const juce::var& value)
{
    if (! value.isObject())
        return std::nullopt;

    const auto name = textOf (value.getProperty ("name", {}));
    const auto category = categoryFromWord (value.getProperty ("category", {}).toString().toStdString());
    if (! name.has_value() || name->empty() || ! category.has_value())
        return std::nullopt;

    Preset preset;
    preset.name = *name;
    preset.category = *category;
    preset.description = textOf (value.getProperty ("description", {})).value_or (std::string());

    if (const auto* tags = value.getProperty ("tags", {}).getArray())
        for (const auto& tag : *tags)
            if (tag.isString())
                preset.tags.push_back (tag.toString().toStdString());

    if (auto* params = value.getProperty ("params", {}).getDynamicObject())
    {
        for (const auto& member : params->getProperties())
        {
            const auto& v = member.value;
            if (! isNumber (v) && ! v.isBool())
                continue;
            const auto number = static_cast<double> (v);
            if (! std::isnan (number))
                preset.params[member.name.toString().toStdString()] = toFloat (number);
        }
    }

    return preset;
}

std::optional<Preset> parsePresetText (const char* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > maxPresetTextBytes)
        return std::nullopt;

    // A zero-terminated copy: the decoder never reads past the bytes given.
    const std::string bytes (data, size);
    const auto text = juce::String::createStringFromData (bytes.c_str(), static_cast<int> (size));
    if (! jsonTextIsSafe (text))
        return std::nullopt;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return std::nullopt;
    return parsePresetJson (parsed);
}

std::string presetKey (const Preset& preset)
{
    return (preset.isUser ? "user/" : "factory/") + preset.name;
}

bool presetNameLess (const Preset& a, const Preset& b)
{
    const auto lowerByte = [] (char c)
    {
        const auto u = static_cast<unsigned char> (c);
        return static_cast<unsigned char> (u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    };
    return std::lexicographical_compare (a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                         [&] (char x, char y) { return lowerByte (x) < lowerByte (y); });
}
} // namespace velmora
