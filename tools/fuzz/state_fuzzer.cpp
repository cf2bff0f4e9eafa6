// Feeds arbitrary bytes to setStateInformation. Whatever it accepts must leave every parameter
// finite and the editor scale inside its range; saving afterwards must work.
#include "VelmoraSantoorProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A data folder that does not exist: the fuzzer never reads the user's presets.
    velmora::VelmoraSantoorProcessor processor { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                     .getChildFile ("velmora-fuzz-no-such-folder") };
};

Harness& harness()
{
    static Harness h;
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& processor = harness().processor;
    processor.setStateInformation (data, static_cast<int> (size));

    for (const char* id : velmora::parameterIds)
        if (! std::isfinite (processor.apvts.getRawParameterValue (id)->load()))
            __builtin_trap();
    const auto scale = processor.uiScale.load();
    if (! (scale >= 0.75f && scale <= 2.0f))
        __builtin_trap();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() < 9)
        __builtin_trap();
    return 0;
}
