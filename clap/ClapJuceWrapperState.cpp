// The processor's state through the host's streams: the bytes pass unchanged in both directions,
// without framing of the bridge's own.
#include "ClapJuceWrapper.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sstream>

namespace velmora
{

bool ClapJuceWrapper::stateSave (const clap_ostream* stream)
{
    if (processor == nullptr)
        return false;

    const juce::ScopedLock lock (stateLock);
    stateBuffer.reset();
    processor->getStateInformation (stateBuffer);

    const auto* bytes = static_cast<const uint8_t*> (stateBuffer.getData());
    const uint64_t size = stateBuffer.getSize();
    uint64_t written = 0;
    int zeroWritesInARow = 0;

    while (written < size)
    {
        const uint64_t remaining = size - written;
        const int64_t n = stream->write (stream, bytes + written, remaining);

        if (n < 0)
            return false;

        // A stream may take nothing now and then, but one that never takes anything would keep
        // the host's main thread here for good.
        if (n == 0)
        {
            if (++zeroWritesInARow < maxZeroByteWrites)
                continue;

            std::ostringstream message;
            message << "clap_plugin_state.save: the host's stream accepted no bytes in " << maxZeroByteWrites
                    << " writes in a row";
            hostMisbehaving (message.str());
            return false;
        }

        if (static_cast<uint64_t> (n) > remaining)
        {
            std::ostringstream message;
            message << "clap_plugin_state.save: the host's stream reported more bytes written than it was given: " << n
                    << " > " << remaining;
            hostMisbehaving (message.str());
            return false;
        }

        zeroWritesInARow = 0;
        written += static_cast<uint64_t> (n);
    }

    return true;
}

bool ClapJuceWrapper::stateLoad (const clap_istream* stream)
{
    if (processor == nullptr)
        return false;

    bool taken = false;
    bool valuesChanged = false;

    {
        const juce::ScopedLock lock (stateLock);
        stateBuffer.reset();

        // The processor sees the bytes only when the whole stream arrived; a failed load leaves its
        // state as it was. The size fits an int: readStateStream stops at maxStateBytes.
        size_t size = 0;

        if (readStateStream (stream, size))
        {
            for (size_t i = 0; i < parameterList.size(); ++i)
                valuesBeforeLoad[i] = parameterList[i]->getValue();

            taken = applyStateToProcessor (stateBuffer.getData(), static_cast<int> (size));
            valuesChanged = taken && paramValuesDifferFrom (valuesBeforeLoad);
        }

        stateBuffer.reset();
    }

    // The value events of the changed parameters are on their way, but a host that caches values
    // learns only from a rescan that a load changed them.
    if (valuesChanged)
        requestParamsRescan (CLAP_PARAM_RESCAN_VALUES);

    return taken;
}

// Whether the processor took the blob. Without a checked load it cannot say, and every blob counts
// as taken.
bool ClapJuceWrapper::applyStateToProcessor (const void* data, int size)
{
    if (checkedStateLoad != nullptr)
        return checkedStateLoad->applyState (data, size);

    processor->setStateInformation (data, size);
    return true;
}

bool ClapJuceWrapper::paramValuesDifferFrom (const std::vector<float>& values) const
{
    for (size_t i = 0; i < parameterList.size(); ++i)
        if (parameterList[i]->getValue() != values[i])
            return true;

    return false;
}

// Collects the stream into the first `size` bytes of stateBuffer until it ends (a read of 0); false
// for a stream error, an answer larger than the read asked for, a stream longer than maxStateBytes,
// running out of memory, or no bytes at all. The buffer grows by doubling, so a long stream costs
// no more than twice its length in copies.
bool ClapJuceWrapper::readStateStream (const clap_istream* stream, size_t& size)
{
    static_assert (maxStateBytes <= static_cast<uint64_t> (INT_MAX), "the processor takes the size as an int");

    uint8_t chunk[stateReadChunk] {};
    size = 0;

    for (;;)
    {
        const int64_t n = stream->read (stream, chunk, sizeof (chunk));

        if (n == 0)
            break;

        if (n < 0)
            return false;

        if (static_cast<uint64_t> (n) > sizeof (chunk))
        {
            std::ostringstream message;
            message << "clap_plugin_state.load: the host's stream reported more bytes read than were asked for: " << n
                    << " > " << sizeof (chunk);
            hostMisbehaving (message.str());
            return false;
        }

        const size_t needed = size + static_cast<size_t> (n);

        if (needed > maxStateBytes)
        {
            std::ostringstream message;
            message << "clap_plugin_state.load: the host's stream holds more than " << maxStateBytes
                    << " bytes, which is no state of this plug-in";
            hostMisbehaving (message.str());
            return false;
        }

        if (needed > stateBuffer.getSize())
        {
            const auto grown = std::min<size_t> (maxStateBytes, std::max (needed, 2 * stateBuffer.getSize()));

            try
            {
                stateBuffer.setSize (grown);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        }

        std::memcpy (static_cast<uint8_t*> (stateBuffer.getData()) + size, chunk, static_cast<size_t> (n));
        size = needed;
    }

    return size > 0;
}

} // namespace velmora
