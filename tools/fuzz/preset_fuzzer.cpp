// Feeds arbitrary bytes to the preset file parser. A preset it accepts has a name and parameter
// values that are numbers (an infinity is one: applying the preset clamps it into range).
#include "Preset.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto preset = velmora::parsePresetText (reinterpret_cast<const char*> (data), size);
    if (! preset.has_value())
        return 0;
    if (preset->name.empty() || preset->isUser)
        __builtin_trap();
    for (const auto& [id, value] : preset->params)
        if (std::isnan (value))
            __builtin_trap();
    return 0;
}
