// Parameter events on their way to the host: a lock-free ring for one writer (the thread that
// changes a parameter) and one reader (process or the parameter flush).
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace velmora
{

struct ParamQueueEntry
{
    uint32_t type = 0;    // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    uint32_t flags = 0;   // CLAP event flags
    uint32_t paramId = 0; // the parameter's CLAP id
    float value = 0.0f;   // normalised value, for value changes
};

static_assert (sizeof (ParamQueueEntry) == 16);

class ParamEventQueue
{
public:
    static constexpr int slots = 65536;

    ParamEventQueue() : entries (std::make_unique<ParamQueueEntry[]> (slots)) {}

    // False, and nothing stored, when slots - 1 entries are already waiting.
    bool push (const ParamQueueEntry& entry) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 != 1)
            return false;

        entries[static_cast<size_t> (scope.startIndex1)] = entry;
        return true;
    }

    bool pop (ParamQueueEntry& entry) noexcept
    {
        // An empty queue is left as it is: a read of nothing would still store the read position.
        if (fifo.getNumReady() == 0)
            return false;

        const auto scope = fifo.read (1);

        if (scope.blockSize1 != 1)
            return false;

        entry = entries[static_cast<size_t> (scope.startIndex1)];
        return true;
    }

    int pending() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { slots };
    std::unique_ptr<ParamQueueEntry[]> entries;
};

} // namespace velmora
