#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class var;
}

namespace velmora
{
enum class PresetCategory : int
{
    Classic = 0,
    Character = 1,
    Raga = 2,
    Room = 3
};

// One preset: a complete set of parameter values with its name and description.
struct Preset
{
    std::string name;                     // UTF-8, never empty in a stored preset
    PresetCategory category = PresetCategory::Classic;
    std::vector<std::string> tags;        // kept, not used
    std::string description;              // kept, not shown
    std::map<std::string, float> params;  // parameter id -> plain value (choices by item index); never NaN, may be infinite
    bool isUser = false;
};

// The preset a JSON value describes (isUser false), or nothing when it is not a valid preset object.
std::optional<Preset> parsePresetJson (const juce::var& value);

// Reads one preset file's bytes: UTF-8 JSON holding one preset object. Text that is too large,
// nested too deeply or otherwise unsafe to hand to the JSON parser gives nothing.
std::optional<Preset> parsePresetText (const char* data, std::size_t size);

// Largest preset text that is read at all; a preset is a few hundred bytes.
inline constexpr std::size_t maxPresetTextBytes = 1 << 20;

// "user/<name>" for a user preset, "factory/<name>" otherwise.
std::string presetKey (const Preset& preset);

// Order of user presets: names compared byte by byte with ASCII letters lowered.
bool presetNameLess (const Preset& a, const Preset& b);
} // namespace velmora
