// What a JUCE processor may offer a wrapper beyond juce::AudioProcessor: a state load that says
// whether it took the bytes. setStateInformation answers nothing, so a wrapper whose host must
// learn of a refused state looks for this interface on the processor it wraps (dynamic_cast) and
// falls back to setStateInformation, and to taking every blob as loaded, without it. The header
// depends on nothing, so a processor implements it without seeing any of the wrapper.
#pragma once

namespace velmora
{

class CheckedStateLoad
{
public:
    virtual ~CheckedStateLoad() = default;

    // Restores the state from the bytes of a state blob (as getStateInformation writes them).
    // True when the processor took them; false when it refused them, and then nothing changed.
    virtual bool applyState (const void* data, int sizeInBytes) = 0;
};

} // namespace velmora
