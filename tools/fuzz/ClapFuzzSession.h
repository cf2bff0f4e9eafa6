// What the fuzz targets that go through the CLAP surface share: the instrument's bridge and processor
// linked in, one instance per sample rate kept for the whole run (activation is far too slow to
// repeat for every input), brought back to the same starting point before each input, and checks
// that end the run with a message on the first broken promise.
#pragma once

#include "AudioThreadWatch.h"
#include "Events.h"
#include "HostValueLocks.h"
#include "PluginInstance.h"
#include "TestHost.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora::fuzz
{

using namespace testhost;

// Ends the run: libFuzzer keeps the input that got here.
[[noreturn]] void fail (const std::string& what);

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// One initialised instance of the instrument in a host of its own.
struct Instance
{
    Instance();

    TestHost host;
    PluginInstance instance;
    std::vector<ParamListing> params; // as first listed: ids, cookies, defaults
    std::vector<uint8_t> startState;  // the state it started in

    // Loads the starting state back (main thread).
    void restart();

    // Every parameter's value is a finite number in 0..1.
    void checkParams();

    // Runs what the instrument posted to JUCE's message queue, as a host's message loop would.
    static void pumpMessages();
};

// An instance activated at a rate with a maximum block and processing, with the locks of its host
// values known.
struct ActiveInstance : Instance
{
    ActiveInstance (double rate, uint32_t maxFrames);

    double rate;
    uint32_t maxFrames;
    std::set<const void*> listenerLocks;
    AudioPort output;
};

// The activated instances, one per rate of the list, built when first asked for.
inline constexpr std::array<double, 4> fuzzRates { 44100.0, 48000.0, 96000.0, 22050.0 };
inline constexpr uint32_t fuzzMaxFrames = 2048;
ActiveInstance& activeInstance (size_t rateIndex);

// A plain instance, not activated.
Instance& idleInstance();

// Checks what one audio-thread call did: no heap use beyond what is allowed, no lock but the host
// values' listener locks, and no wait for a lock.
void checkAudioThread (const AudioThreadTally& tally, const std::set<const void*>& listenerLocks, uint64_t allowedAllocations,
                       const char* call);

} // namespace velmora::fuzz
