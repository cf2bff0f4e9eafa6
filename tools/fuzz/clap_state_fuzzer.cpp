// Arbitrary state through the host's streams as hosts hand them over: in chunks of any size, failing
// after some bytes, ending before the first byte, claiming more than they moved, or never ending.
// A load succeeds only when the whole stream arrived and the instrument took the bytes; a failed one
// changes nothing; what it accepts leaves every parameter in
// 0..1, saves again through any stream, reads back to the same bytes, and plays: the next block is
// finite, within full scale, and its audio thread neither allocates nor takes a lock that is not a
// parameter's listener lock.
#include "ClapFuzzSession.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <limits>

using namespace velmora::fuzz;

namespace
{
StreamBehaviour anyStream (FuzzedDataProvider& in, size_t dataSize)
{
    StreamBehaviour behaviour;

    switch (in.ConsumeIntegralInRange<int> (0, 7))
    {
        case 0: behaviour.maxChunk = in.ConsumeIntegralInRange<uint64_t> (1, 16); break;
        case 1: behaviour.maxChunk = in.ConsumeIntegralInRange<uint64_t> (1, 10000); break;
        case 2: behaviour.failAfter = in.ConsumeIntegralInRange<int64_t> (0, static_cast<int64_t> (dataSize) + 2); break;
        case 3:
            behaviour.failAfter = in.ConsumeIntegralInRange<int64_t> (0, static_cast<int64_t> (dataSize) + 2);
            behaviour.maxChunk = in.ConsumeIntegralInRange<uint64_t> (1, 700);
            break;
        case 4: behaviour.zeroCallsFirst = in.ConsumeIntegralInRange<int> (0, 1200); break;
        case 5: behaviour.claimExtra = in.ConsumeIntegralInRange<uint64_t> (1, 5000); break;
        case 6: behaviour.endless = in.ConsumeIntegralInRange<int> (0, 63) == 0; break;
        default: break;
    }

    return behaviour;
}

// Whether a call through the stream must succeed, must fail, or may do either.
enum class Expect
{
    success,
    failure,
    either
};

// Whether a load through the stream gets every byte, no more and no less.
bool deliversAll (const StreamBehaviour& b, size_t size)
{
    return b.claimExtra == 0 && ! b.endless && size > 0 && b.zeroCallsFirst == 0
           && ! (b.failAfter >= 0 && static_cast<size_t> (b.failAfter) <= size);
}

// A load through a stream that delivers everything still fails when the instrument refuses the
// bytes, which only the instrument can tell.
Expect expectedLoad (const StreamBehaviour& b, size_t size)
{
    return b.claimExtra > 0 || deliversAll (b, size) ? Expect::either : Expect::failure;
}

Expect expectedSave (const StreamBehaviour& b, size_t size)
{
    if (b.claimExtra > 0)
        return Expect::either;

    if (b.zeroCallsFirst >= 1000 || (b.failAfter >= 0 && static_cast<size_t> (b.failAfter) < size))
        return Expect::failure;

    return Expect::success;
}

void checkResult (Expect expect, bool result, const char* call)
{
    if (expect == Expect::success && ! result)
        fail (std::string (call) + " failed through a stream that delivered everything");

    if (expect == Expect::failure && result)
        fail (std::string (call) + " succeeded through a stream that failed or ended early");
}

void playABlock (ActiveInstance& active)
{
    EventList list;

    for (int16_t key = 43; key <= 86; key += 5)
        list.noteOn (static_cast<uint32_t> (key - 43), key, 1.0);

    list.midi (50, 0xB0, 1, 127);
    list.midi (60, 0xE0, 0, 0x7F);
    list.midi (63, 0xB0, 64, 127);
    OutputEvents out;

    for (int i = 0; i < 2; ++i)
    {
        check (active.instance.process (64, &active.output, list, out) == CLAP_PROCESS_CONTINUE, "process failed");
        checkAudioThread (active.instance.lastAudioThreadTally(), active.listenerLocks, 0, "clap_plugin.process");
        list.clear();

        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < 64; ++f)
            {
                const float x = active.output.channel (c)[f];
                check (std::isfinite (x), "a sample that is no finite number after a state load");
                check (std::abs (x) <= 1.0f, "a sample beyond full scale after a state load");
            }
    }

    active.instance.reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    // The lowest rate of the list: the strings are the slowest part under the sanitizers.
    auto& active = activeInstance (3);
    active.restart();

    // The stream's manner comes from the input's end, the state itself from the rest.
    const auto loadStream = anyStream (in, in.remaining_bytes());
    const auto saveStream = anyStream (in, 0);
    const auto blob = in.ConsumeRemainingBytes<uint8_t>();

    std::vector<uint8_t> before;
    check (saveState (active.instance, before), "the state could not be saved");

    const bool loaded = loadState (active.instance, blob, loadStream);
    checkResult (expectedLoad (loadStream, blob.size()), loaded, "clap_plugin_state.load");
    active.checkParams();

    std::vector<uint8_t> after;
    check (saveState (active.instance, after), "the state could not be saved after a load");

    if (! loaded)
        check (after == before, "a failed load changed the state");

    // Bytes the instrument refused are refused however a stream hands them over.
    if (! loaded && deliversAll (loadStream, blob.size()))
        check (! loadState (active.instance, blob), "bytes refused through one stream were taken through another");

    // Whatever it took in, the instrument gives back a state that reads back to itself.
    std::vector<uint8_t> again;
    check (loadState (active.instance, after), "the instrument's own state did not load");
    check (saveState (active.instance, again), "the state could not be saved");
    check (again == after, "the instrument's own state does not read back to the same bytes");

    std::vector<uint8_t> chunked;
    checkResult (expectedSave (saveStream, after.size()), saveState (active.instance, chunked, saveStream),
                 "clap_plugin_state.save");

    playABlock (active);
    Instance::pumpMessages();
    return 0;
}
