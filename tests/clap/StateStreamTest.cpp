// The processor's state through the host's streams: chunked and awkward writers and readers, the
// failures that must leave the processor untouched, and the limits that keep a bad stream from
// holding the host or its memory.
#include "BridgeFixture.h"
#include "CheckedStateLoad.h"

#include <atomic>
#include <thread>

namespace velmora::test
{
namespace
{

using testhost::MemoryIStream;
using testhost::MemoryOStream;
using testhost::StreamBehaviour;
using Messages = std::vector<std::string>;

// Builds a repeatable test pattern of the given size. The 7-step ramp repeats every 256 bytes, and
// the i / 251 term shifts it by one every 251 bytes, so bytes out of order or repeated show up in
// a comparison. Example: byte 1 is 7, and byte 251 is (1757 + 1) & 0xff = 222.
std::vector<uint8_t> pattern (size_t size)
{
    std::vector<uint8_t> bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t> ((i * 7 + i / 251) & 0xff);

    return bytes;
}

struct StateStreams : ::testing::Test
{
    // Every test starts from 1234 bytes of state. That is not a multiple of the chunk sizes used
    // below, so the last write of a save is always a short one.
    StateStreams() { bridge.processor->state = pattern (1234); }

    // Both helpers go through the plug-in's clap state extension, just as a host would, and return
    // the bridge's answer unchanged.
    bool save (MemoryOStream& stream) const { return bridge.instance->state()->save (bridge.plugin(), stream.clapStream()); }
    bool load (MemoryIStream& stream) const { return bridge.instance->state()->load (bridge.plugin(), stream.clapStream()); }
    // Only messages logged at the host-misbehaving level count here. A save or load that fails for
    // an ordinary reason must leave this list empty.
    Messages hostErrors() const { return bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING); }

    Bridge bridge;
};

//==================================================================================================
// Save

TEST_F (StateStreams, AWriterOf100BytesACallGetsTheWholeStateInOrder)
{
    // 1234 bytes taken 100 at a time need 12 writes of 100 and one of 34, which makes 13 calls.
    MemoryOStream stream (StreamBehaviour::inChunksOf (100));

    ASSERT_TRUE (save (stream));
    EXPECT_EQ (stream.bytes(), bridge.processor->state);
    EXPECT_EQ (stream.calls(), 13) << "12 full chunks and 34 bytes";
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (StateStreams, AnEmptyStateWritesNothingAndSucceeds)
{
    bridge.processor->state.clear();
    MemoryOStream stream;

    EXPECT_TRUE (save (stream));
    EXPECT_EQ (stream.calls(), 0);
}

TEST_F (StateStreams, AWriteErrorFailsTheSave)
{
    // The stream takes 300 bytes in writes of 100, so the fourth write is the one that fails. The
    // expected count shows that the bridge makes no write after the failure.
    MemoryOStream stream (StreamBehaviour::failingAfter (300, 100));

    EXPECT_FALSE (save (stream));
    EXPECT_EQ (stream.calls(), 4) << "the failing write ends the save";

    // A stream that fails its very first write also fails the save. A plain write error is not
    // host misbehaviour, so nothing is logged.
    MemoryOStream refusing (StreamBehaviour::failingAfter (0));
    EXPECT_FALSE (save (refusing));
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (StateStreams, AWriterThatTakesNothingForAWhileStillGetsEverything)
{
    StreamBehaviour slow;
    // One zero-byte answer fewer than the bridge's limit: the bridge must keep retrying through
    // all of them and still deliver every byte.
    slow.zeroCallsFirst = ClapJuceWrapper::maxZeroByteWrites - 1;
    MemoryOStream stream (slow);

    ASSERT_TRUE (save (stream));
    EXPECT_EQ (stream.bytes(), bridge.processor->state);
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (StateStreams, AWriterThatNeverTakesAnythingFailsTheSaveInsteadOfHanging)
{
    MemoryOStream stream (StreamBehaviour::movingNothing());

    EXPECT_FALSE (save (stream));
    // The bridge gives up after exactly 1000 zero-byte writes in a row and reports that count to
    // the host.
    EXPECT_EQ (stream.calls(), 1000);
    EXPECT_EQ (hostErrors(), Messages { "clap_plugin_state.save: the host's stream accepted no bytes in 1000 writes in a row" });
}

TEST_F (StateStreams, AWriterClaimingMoreThanItWasGivenFailsTheSave)
{
    // Each write takes at most 1000 bytes and claims 100 more than it took. The first claim of
    // 1100 is still within the 1234 bytes offered, so it passes. The bridge then believes only 134
    // bytes remain, and the claim of 234 for those exposes the stream.
    MemoryOStream stream (StreamBehaviour::claimingExtra (100, 1000));

    EXPECT_FALSE (save (stream));
    EXPECT_EQ (stream.calls(), 2) << "1000 bytes claimed as 1100, then 134 claimed as 234";
    EXPECT_EQ (hostErrors(), Messages { "clap_plugin_state.save: the host's stream reported more bytes written than it was "
                                        "given: 234 > 134" });
}

//==================================================================================================
// Load

TEST_F (StateStreams, ALoadReadsIn4096ByteChunksAndHandsOverOneBlock)
{
    // The bridge always asks for 4096 bytes. For 5000 bytes the stream returns 4096, then 904,
    // then 0, and that zero ends the load, so there are three requests in all.
    const auto blob = pattern (5000);
    MemoryIStream stream (blob);

    ASSERT_TRUE (load (stream));
    EXPECT_EQ (stream.requestedSizes(), (std::vector<uint64_t> { 4096, 4096, 4096 })) << "4096, 904, then the end";
    // The processor gets the whole stream in one call, not one call per chunk.
    ASSERT_EQ (bridge.processor->loadedStates.size(), 1u);
    EXPECT_EQ (bridge.processor->loadedStates[0], blob);
    EXPECT_TRUE (hostErrors().empty());
}

TEST_F (StateStreams, AReaderOfShortChunksDeliversTheSameBlock)
{
    const auto blob = pattern (777);
    // The stream answers each 4096-byte request with only 10 bytes. The bridge still gathers all
    // 777 bytes before handing them over.
    MemoryIStream stream (blob, StreamBehaviour::inChunksOf (10));

    ASSERT_TRUE (load (stream));
    ASSERT_EQ (bridge.processor->loadedStates.size(), 1u);
    EXPECT_EQ (bridge.processor->loadedStates[0], blob);
}

// label names the generated test. size is the length of the pattern in the stream. reports holds
// the exact host-misbehaving messages expected, and an empty list means the load must fail
// quietly.
struct FailedLoadCase
{
    const char* label;
    size_t size;
    StreamBehaviour behaviour;
    Messages reports;
};

class FailedLoads : public StateStreams, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P (FailedLoads, LeaveTheProcessorUntouched)
{
    // A failed load must not pass even part of the data to the processor.
    MemoryIStream stream (pattern (GetParam().size), GetParam().behaviour);

    EXPECT_FALSE (load (stream));
    EXPECT_TRUE (bridge.processor->loadedStates.empty());
    EXPECT_EQ (hostErrors(), GetParam().reports);
}

// An empty stream and read errors at any point fail without a report. Claims larger than the 4096
// bytes asked for are reported with both numbers: for example, 100 bytes plus 5000 extra gives
// 5100. A stream that never ends is cut off at the 64 MiB limit.
INSTANTIATE_TEST_SUITE_P (
    Streams, FailedLoads,
    ::testing::Values (
        FailedLoadCase { "empty", 0, {}, {} },
        FailedLoadCase { "failingAtOnce", 5000, StreamBehaviour::failingAfter (0), {} },
        FailedLoadCase { "failingAfterTheFirstChunk", 5000, StreamBehaviour::failingAfter (4096), {} },
        FailedLoadCase { "failingJustBeforeTheEnd", 5000, StreamBehaviour::failingAfter (4999), {} },
        FailedLoadCase { "claimingOneByteTooMany", 5000, StreamBehaviour::claimingExtra (1),
                         { "clap_plugin_state.load: the host's stream reported more bytes read than were asked for: 4097 > 4096" } },
        FailedLoadCase { "claimingMoreOnTheLastChunk", 100, StreamBehaviour::claimingExtra (5000),
                         { "clap_plugin_state.load: the host's stream reported more bytes read than were asked for: 5100 > 4096" } },
        FailedLoadCase { "endless", 0, StreamBehaviour::endlessInput(),
                         { "clap_plugin_state.load: the host's stream holds more than 67108864 bytes, which is no state of "
                           "this plug-in" } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (StateStreams, AShortAnswerThatIsStillWithinTheChunkIsFine)
{
    // 50 bytes moved per call, each claimed as 60: still inside the 4096 bytes asked for, so the
    // bridge cannot tell; it takes what the host says it gave.
    MemoryIStream stream (pattern (100), StreamBehaviour::claimingExtra (10, 50));

    // 100 bytes at 50 per read gives two reads, each claimed as 60. The block therefore holds 120
    // bytes.
    EXPECT_TRUE (load (stream));
    ASSERT_EQ (bridge.processor->loadedStates.size(), 1u);
    EXPECT_EQ (bridge.processor->loadedStates[0].size(), 120u);
}

TEST_F (StateStreams, AStreamOfExactly64MiBLoadsAndOneByteMoreDoesNot)
{
    // maxStateBytes is 64 MiB, that is 64 × 1024 × 1024 = 67108864 bytes.
    const auto limit = static_cast<size_t> (ClapJuceWrapper::maxStateBytes);
    ASSERT_EQ (limit, 67108864u);

    {
        MemoryIStream exact (std::vector<uint8_t> (limit, 'a'));
        ASSERT_TRUE (load (exact));
        ASSERT_EQ (bridge.processor->loadedStates.size(), 1u);
        EXPECT_EQ (bridge.processor->loadedStates[0].size(), limit);
        // Cleared so that the over-limit case below checks only its own result.
        bridge.processor->loadedStates.clear();
    }

    MemoryIStream over (std::vector<uint8_t> (limit + 1, 'a'));
    EXPECT_FALSE (load (over));
    EXPECT_TRUE (bridge.processor->loadedStates.empty());
    // The bridge stops at the read that passes the limit instead of draining the rest of the
    // stream.
    EXPECT_EQ (over.bytesRead(), limit + 1) << "the read that crosses the limit is the last";
}

TEST_F (StateStreams, SaveAndLoadWorkWhileActive)
{
    // State must stay readable and writable while the processor is active and processing.
    bridge.activateAndStart();
    MemoryOStream out;
    ASSERT_TRUE (save (out));

    MemoryIStream in (out.bytes());
    ASSERT_TRUE (load (in));
    // A full round trip: the saved bytes, loaded again, reach the processor unchanged.
    EXPECT_EQ (bridge.processor->loadedStates.at (0), bridge.processor->state);
}

TEST_F (StateStreams, ASaveWaitsForALoadInProgress)
{
    // loading is true for the whole of the processor's set-state call. overlapped records whether
    // get-state ever ran inside that window.
    std::atomic<bool> loading { false };
    std::atomic<bool> overlapped { false };
    std::atomic<bool> saveStarted { false };

    bridge.processor->onSetState = [&]
    {
        loading = true;

        // Give the other thread every chance to get in.
        for (int i = 0; i < 200 && ! saveStarted; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // The extra 20 ms keeps the load open after the save thread has started, so a save that
        // was not held back would land inside it.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        loading = false;
    };
    bridge.processor->onGetState = [&] { overlapped = overlapped || loading; };

    // This thread waits until the load is under way and then saves. The bridge must hold the save
    // until the load has finished.
    std::thread other ([&]
    {
        while (! loading)
            std::this_thread::yield();

        saveStarted = true;
        MemoryOStream stream;
        save (stream);
    });

    MemoryIStream in (pattern (10));
    EXPECT_TRUE (load (in));
    other.join();
    EXPECT_FALSE (overlapped) << "the save ran while the processor was loading";
}

//==================================================================================================
// What a load tells the host: whether the processor took the bytes, and that values changed

std::vector<std::string> rescans (const TestHost& host)
{
    // Records each params.rescan call the host received as its detail text plus the thread it
    // arrived on, so a test can check both the flags and the thread.
    std::vector<std::string> flags;

    for (const auto& call : host.calls())
        if (call.function == "params.rescan")
            flags.push_back (call.detail + (call.thread == testhost::ThreadKind::main ? " @main" : " @elsewhere"));

    return flags;
}

// Takes a blob of two bytes that begins with 'Y' and sets its level to the second byte / 255;
// refuses anything else. Its setStateInformation only counts, so that a load which goes past the
// checked load shows.
class CheckingProcessor final : public PlainProcessor, public CheckedStateLoad
{
public:
    // The level parameter starts at 0, and the blob cases below are measured against that value.
    CheckingProcessor() { addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.0f)); }

    bool applyState (const void* data, int size) override
    {
        const auto* bytes = static_cast<const uint8_t*> (data);

        // Wrong length or wrong first byte: the blob is refused before anything is changed.
        if (size != 2 || bytes[0] != 'Y')
            return false;

        // A second byte of 0xff sets the level to 1.0, and 0 sets it to 0.0.
        level->setValueNotifyingHost (static_cast<float> (bytes[1]) / 255.0f);
        return true;
    }

    // The count must stay 0: every load should go through applyState instead of this method.
    void setStateInformation (const void*, int) override { ++uncheckedLoads; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;

    juce::AudioParameterFloat* level = nullptr;
    int uncheckedLoads = 0;
};

// Set by the factory so that the test can reach the processor that the plug-in instance creates
// and owns.
CheckingProcessor* lastCheckingProcessor = nullptr;

std::unique_ptr<juce::AudioProcessor> makeCheckingProcessor (const juce::File&)
{
    auto processor = std::make_unique<CheckingProcessor>();
    lastCheckingProcessor = processor.get();
    return processor;
}

struct CheckedLoadCase
{
    const char* label;
    std::vector<uint8_t> bytes;
    bool result;
    float level;
    std::vector<std::string> rescans;
};

class CheckedLoads : public ::testing::TestWithParam<CheckedLoadCase> {};

TEST_P (CheckedLoads, AnswerWhetherTheProcessorTookTheBytesAndRescanOnlyChangedValues)
{
    TestHost host;
    // lastCheckingProcessor refers to this instance's processor only once this line has run.
    testhost::PluginInstance instance (host, createPluginInstance (host.clapHost(), pluginId, makeCheckingProcessor));
    auto& processor = *lastCheckingProcessor;
    ASSERT_TRUE (instance.init());
    // Clears the calls made during init, so that only the load's rescans are counted.
    host.clearRecord();

    MemoryIStream stream (GetParam().bytes);
    EXPECT_EQ (instance.state()->load (instance.plugin(), stream.clapStream()), GetParam().result);
    EXPECT_EQ (processor.level->get(), GetParam().level);
    EXPECT_EQ (rescans (host), GetParam().rescans);
    EXPECT_EQ (processor.uncheckedLoads, 0);
}

// Refused blobs leave the level at 0 and cause no rescan. A taken blob that changes the value
// rescans once, on the main thread. A taken blob that leaves the value as it was causes no rescan.
INSTANTIATE_TEST_SUITE_P (
    Blobs, CheckedLoads,
    ::testing::Values (CheckedLoadCase { "refused", { 'N', 0xff }, false, 0.0f, {} },
                       CheckedLoadCase { "refusedForItsLength", { 'Y', 0xff, 0 }, false, 0.0f, {} },
                       CheckedLoadCase { "takenWithANewValue", { 'Y', 0xff }, true, 1.0f, { "1 @main" } },
                       CheckedLoadCase { "takenWithTheSameValue", { 'Y', 0 }, true, 0.0f, {} }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (StateStreams, AProcessorWithoutACheckedLoadTakesEveryBlobAndAChangedValueIsRescanned)
{
    // The fake processor cannot say whether it took a blob: every load that reaches it succeeds.
    MemoryIStream unchanged (pattern (10));
    // Clears the record so that only this load's rescans are counted.
    bridge.host.clearRecord();
    EXPECT_TRUE (load (unchanged));
    EXPECT_TRUE (rescans (bridge.host).empty());

    // The load now moves the gain parameter, so the host must be told to rescan values.
    bridge.processor->onSetState = [this] { bridge.processor->gain->setValueNotifyingHost (0.25f); };
    MemoryIStream changing (pattern (10));
    EXPECT_TRUE (load (changing));
    EXPECT_EQ (rescans (bridge.host), std::vector<std::string> { "1 @main" });
    // Both loads reached the processor, whether or not they changed a value.
    EXPECT_EQ (bridge.processor->loadedStates.size(), 2u);
}

} // namespace
} // namespace velmora::test
