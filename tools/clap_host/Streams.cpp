/*
 * Each C callback finds its stream object again through the stream's ctx pointer. Reading and
 * writing share one budget rule, allowance, which works from the behaviour, the index of the call
 * and the bytes moved so far. The stream counts every call, moves at most the allowed number of
 * bytes and may report extra bytes on top.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>

namespace velmora::testhost
{

namespace
{
// The number of bytes one call may move, or -1 for a failing call.
int64_t allowance (const StreamBehaviour& behaviour, int callIndex, uint64_t done, uint64_t asked)
{
    // Once failAfter bytes have moved, every later call fails, even one that asks for zero bytes.
    if (behaviour.failAfter >= 0 && done >= static_cast<uint64_t> (behaviour.failAfter))
        return -1;

    if (callIndex < behaviour.zeroCallsFirst)
        return 0;

    uint64_t n = std::min (asked, behaviour.maxChunk);

    // Clamps the chunk so the total stops exactly at failAfter. With failAfter 10, done 8 and
    // asked 5, n is 2, and the next call fails.
    if (behaviour.failAfter >= 0)
        n = std::min (n, static_cast<uint64_t> (behaviour.failAfter) - done);

    return static_cast<int64_t> (n);
}
} // namespace

MemoryOStream::MemoryOStream (StreamBehaviour behaviourToUse) : behaviour (behaviourToUse)
{
    stream.ctx = this;
    stream.write = write;
}

int64_t MemoryOStream::write (const clap_ostream* stream, const void* buffer, uint64_t size)
{
    auto& self = *static_cast<MemoryOStream*> (stream->ctx);
    auto n = allowance (self.behaviour, self.numCalls++, self.written.size(), size);

    if (n > 0)
    {
        const auto* bytes = static_cast<const uint8_t*> (buffer);
        self.written.insert (self.written.end(), bytes, bytes + n);
        n += static_cast<int64_t> (self.behaviour.claimExtra);
    }

    return n;
}

MemoryIStream::MemoryIStream (std::vector<uint8_t> bytes, StreamBehaviour behaviourToUse)
    : data (std::move (bytes)), behaviour (behaviourToUse)
{
    stream.ctx = this;
    stream.read = read;
}

int64_t MemoryIStream::read (const clap_istream* stream, void* buffer, uint64_t size)
{
    auto& self = *static_cast<MemoryIStream*> (stream->ctx);
    self.requested.push_back (size);

    auto n = allowance (self.behaviour, self.numCalls++, self.position, size);

    if (n > 0)
    {
        auto* out = static_cast<uint8_t*> (buffer);

        if (self.position < self.data.size())
        {
            // With 4 bytes left and n 10, only 4 are copied. position counts only bytes that
            // really moved, so claimExtra never advances it.
            n = std::min<int64_t> (n, static_cast<int64_t> (self.data.size() - self.position));
            std::memcpy (out, self.data.data() + self.position, static_cast<size_t> (n));
        }
        else if (self.behaviour.endless)
        {
            std::memset (out, 'x', static_cast<size_t> (n));
        }
        else
        {
            n = 0;
        }

        self.position += static_cast<uint64_t> (n);

        if (n > 0)
            n += static_cast<int64_t> (self.behaviour.claimExtra);
    }

    return n;
}

} // namespace velmora::testhost
