// The bridge's part of a block allocates nothing: event conversion, host values, the queue to the
// host and the JUCE buffer over the host's channels.
#include "BridgeFixture.h"

#include <cstddef>

// Every heap allocation of this process goes through malloc (operator new and JUCE's heap blocks
// alike); the test counts those made on its own thread while it watches. Sanitizer builds bring
// their own allocator, so there the count is not taken (gcc names them with macros, clang with
// __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_COUNT_ALLOCATIONS 0
#endif
#endif

#ifndef VELMORA_COUNT_ALLOCATIONS
#define VELMORA_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool countingHere = false;
thread_local long allocationsHere = 0;
} // namespace

#if VELMORA_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    if (countingHere)
        ++allocationsHere;

    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (countingHere)
        ++allocationsHere;

    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    if (countingHere)
        ++allocationsHere;

    return __libc_realloc (p, size);
}
}
#endif

namespace velmora::test
{
namespace
{

TEST (Allocation, TheFirstBlockWithNotesValuesAndTransportAllocatesNothing)
{
    if (! VELMORA_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted with the plain allocator only";

    HostOptions options;
    options.threadCheck = Offer::none; // the block runs on this thread, without thread reports
    Bridge bridge (options);
    bridge.activateAndStart (48000.0, 512);
    bridge.processor->blocks.reserve (16);

    EventList in;
    clap_param_info modeInfo {};
    bridge.params().get_info (bridge.plugin(), 1, &modeInfo);

    for (uint32_t i = 0; i < 32; ++i)
        in.noteOn (i * 16, static_cast<int16_t> (43 + i), 0.7);

    for (uint32_t i = 0; i < 8; ++i)
    {
        in.paramValue (i * 60, bridge.idOf ("gain"), i / 8.0);
        in.paramValue (i * 60, modeInfo.id, (i % 3) / 2.0, modeInfo.cookie);
    }

    in.noteOff (700, 60, 0.0); // waits for the next block
    clap_event_transport transport {};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;

    OutputEvents refusing (0); // a host list that keeps nothing, so the host side allocates nothing either
    AudioPort output (2, 512);
    const auto call = testhost::processCall (512, &output, in, refusing, &transport);

    // What the recording processor itself does inside processBlock is not the bridge's.
    bridge.processor->onBlock = [] (juce::AudioBuffer<float>&) { countingHere = false; };
    bridge.processor->onBlockDone = [] { countingHere = true; };
    bridge.processor->gain->setValueNotifyingHost (0.9f); // one entry for the host to drain

    allocationsHere = 0;
    countingHere = true;
    const auto status = bridge.plugin()->process (bridge.plugin(), &call);
    countingHere = false;

    EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (allocationsHere, 0);
    EXPECT_EQ (refusing.refused(), 1u);
}

} // namespace
} // namespace velmora::test
