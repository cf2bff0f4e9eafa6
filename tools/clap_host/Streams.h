// Host streams over memory, with the awkward behaviours real hosts show: short reads and writes,
// streams that fail after some bytes, writes that accept nothing, answers that claim more bytes
// than were moved, and input that never ends.
#pragma once

#include "ClapAbi.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace velmora::testhost
{

struct StreamBehaviour
{
    uint64_t maxChunk = std::numeric_limits<uint64_t>::max(); // bytes moved per call at most
    int64_t failAfter = -1;                                   // bytes after which every call fails (-1: never)
    int zeroCallsFirst = 0;                                   // calls that move nothing before the first real one
    uint64_t claimExtra = 0;                                  // added to the count of every call that moved bytes
    bool endless = false;                                     // input only: after the data, filler bytes for ever

    static StreamBehaviour inChunksOf (uint64_t bytes)
    {
        StreamBehaviour b;
        b.maxChunk = bytes;
        return b;
    }

    static StreamBehaviour failingAfter (int64_t bytes, uint64_t chunk = std::numeric_limits<uint64_t>::max())
    {
        auto b = inChunksOf (chunk);
        b.failAfter = bytes;
        return b;
    }

    static StreamBehaviour claimingExtra (uint64_t bytes, uint64_t chunk = std::numeric_limits<uint64_t>::max())
    {
        auto b = inChunksOf (chunk);
        b.claimExtra = bytes;
        return b;
    }

    static StreamBehaviour movingNothing()
    {
        StreamBehaviour b;
        b.zeroCallsFirst = std::numeric_limits<int>::max();
        return b;
    }

    static StreamBehaviour endlessInput()
    {
        StreamBehaviour b;
        b.endless = true;
        return b;
    }
};

class MemoryOStream
{
public:
    explicit MemoryOStream (StreamBehaviour behaviour = {});

    const clap_ostream* clapStream() const noexcept { return &stream; }
    const std::vector<uint8_t>& bytes() const noexcept { return written; }
    int calls() const noexcept { return numCalls; }

private:
    static int64_t write (const clap_ostream* stream, const void* buffer, uint64_t size);

    StreamBehaviour behaviour;
    std::vector<uint8_t> written;
    int numCalls = 0;
    clap_ostream stream {};
};

class MemoryIStream
{
public:
    explicit MemoryIStream (std::vector<uint8_t> data, StreamBehaviour behaviour = {});

    const clap_istream* clapStream() const noexcept { return &stream; }
    int calls() const noexcept { return numCalls; }
    uint64_t bytesRead() const noexcept { return position; }
    const std::vector<uint64_t>& requestedSizes() const noexcept { return requested; }

private:
    static int64_t read (const clap_istream* stream, void* buffer, uint64_t size);

    std::vector<uint8_t> data;
    StreamBehaviour behaviour;
    uint64_t position = 0;
    int numCalls = 0;
    std::vector<uint64_t> requested;
    clap_istream stream {};
};

} // namespace velmora::testhost
