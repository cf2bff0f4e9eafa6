// Processing: CLAP events become MIDI at their sample positions, host buffers become one JUCE
// buffer, the transport reaches the play head; blocks the processor cannot be given safely fail.
#include "BridgeFixture.h"

namespace velmora::test
{
namespace
{

using Bytes = std::vector<uint8_t>;

// Each test starts from an activated, processing bridge at 48 kHz with at most 512 frames. `in`
// and `out` live across the blocks of one test, so tests clear `in` before a block that should not
// resend its events.
struct Processing : ::testing::Test
{
    void SetUp() override { bridge.activateAndStart (48000.0, 512); }

    // Valid only once the processor has recorded at least one block.
    const RecordedBlock& lastBlock() const { return bridge.processor->blocks.back(); }

    // Reduces each recorded message to a position and its bytes, so EXPECT_EQ can compare and
    // print whole blocks.
    std::vector<std::pair<int, Bytes>> lastMidi() const
    {
        std::vector<std::pair<int, Bytes>> midi;

        for (const auto& m : lastBlock().midi)
            midi.emplace_back (m.position, m.bytes);

        return midi;
    }

    Bridge bridge;
    EventList in;
    OutputEvents out;
};

TEST_F (Processing, ANoteOnReachesTheSingleProcessBlockAtItsTime)
{
    // A velocity of 1.0 becomes the MIDI velocity 127.
    in.noteOn (100, 60, 1.0);
    ASSERT_EQ (bridge.process (512, in, out), CLAP_PROCESS_CONTINUE);

    ASSERT_EQ (bridge.processor->blocks.size(), 1u);
    EXPECT_EQ (lastBlock().numSamples, 512);
    EXPECT_EQ (lastBlock().numChannels, 2);
    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> { { 100, { 0x90, 60, 127 } } }));
}

TEST_F (Processing, AnEventPastTheBlockWaitsForTheNextBlockAheadOfItsEvents)
{
    // 600 lies past the 512-frame block; in the next block it lands at 600 − 512 = 88, ahead of
    // that block's own note at 88.
    in.noteOn (600, 62, 0.5);
    bridge.process (512, in, out);
    EXPECT_TRUE (lastBlock().midi.empty());

    in.clear();
    in.noteOn (88, 64, 0.5);
    bridge.process (512, in, out);
    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> { { 88, { 0x90, 62, 64 } }, { 88, { 0x90, 64, 64 } } }));
}

TEST_F (Processing, EventsOutOfOrderNeverGetANegativePosition)
{
    // The 600 stops the block's own events; the 100 after it joins the next block at its start.
    in.noteOn (600, 62, 1.0);
    // 100 − 512 would be −412, so the held note is placed at 0 in the next block, before the 600
    // at 88.
    in.noteOn (100, 60, 1.0);
    bridge.process (512, in, out);
    EXPECT_TRUE (lastBlock().midi.empty());

    in.clear();
    bridge.process (512, in, out);
    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> { { 0, { 0x90, 60, 127 } }, { 88, { 0x90, 62, 127 } } }));
}

TEST_F (Processing, AnEmptyBlockRendersNothingAndKeepsItsNotesForLater)
{
    // The gesture's begin and end are two output events, and they reach the host even from a block
    // of zero frames.
    bridge.processor->gain->beginChangeGesture();
    bridge.processor->gain->endChangeGesture();
    in.noteOn (5, 60, 1.0);

    // With zero frames the processor is never called; the note at 5 is kept and arrives at 5 in
    // the next block of 64.
    EXPECT_EQ (bridge.process (0, in, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (bridge.processor->blocks.empty());
    EXPECT_EQ (out.size(), 2u) << "the parameter queue is still emptied";

    in.clear();
    bridge.process (64, in, out);
    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> { { 5, { 0x90, 60, 127 } } }));
}

// One conversion case: the CLAP note's type, channel, key and velocity, and the three bytes the
// processor must see.
struct NoteCase
{
    uint16_t type;
    int16_t channel;
    int16_t key;
    double velocity;
    Bytes midi;
};

// Derives from Processing, so each case gets a bridge of its own.
class NoteConversion : public Processing, public ::testing::WithParamInterface<NoteCase> {};

TEST_P (NoteConversion, GivesThreeMidiBytes)
{
    const auto& param = GetParam();

    if (param.type == CLAP_EVENT_NOTE_ON)
        in.noteOn (7, param.key, param.velocity, param.channel);
    else
        in.noteOff (7, param.key, param.velocity, param.channel);

    bridge.process (64, in, out);
    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> { { 7, param.midi } }));
}

// Read across the cases: the channel is clamped to 0..15 (−1 gives 0x90, 20 gives 0x9f), the key
// keeps its low seven bits (128 gives 0, −1 gives 127), and velocity × 127 is rounded half to even
// (0.5 → 0, 1.5 → 2, 62.5 → 62, 64.5 → 64) and then clamped to 0..127 (2.0 → 127, −0.5 → 0).
INSTANTIATE_TEST_SUITE_P (
    ChannelsKeysAndVelocities, NoteConversion,
    ::testing::Values (
        NoteCase { CLAP_EVENT_NOTE_ON, -1, 60, 1.0, { 0x90, 60, 127 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 20, 60, 1.0, { 0x9f, 60, 127 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 3, 128, 1.0, { 0x93, 0, 127 } },
        NoteCase { CLAP_EVENT_NOTE_OFF, 0, -1, 0.5, { 0x80, 127, 64 } },
        NoteCase { CLAP_EVENT_NOTE_OFF, 15, 43, 0.0, { 0x8f, 43, 0 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 0.5, { 0x90, 60, 64 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 0.003, { 0x90, 60, 0 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 0.5 / 127.0, { 0x90, 60, 0 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 1.5 / 127.0, { 0x90, 60, 2 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 62.5 / 127.0, { 0x90, 60, 62 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 64.5 / 127.0, { 0x90, 60, 64 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 126.5 / 127.0, { 0x90, 60, 126 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, 2.0, { 0x90, 60, 127 } },
        NoteCase { CLAP_EVENT_NOTE_ON, 0, 60, -0.5, { 0x90, 60, 0 } }));

TEST_F (Processing, RawMidiAndSysExAreCopiedAsTheirStatusAsks)
{
    in.midi (1, 0xb0, 1, 100);      // controller: three bytes
    in.midi (2, 0xc0, 5, 99);       // program change: two bytes
    in.midi (3, 0x40, 1, 2);        // no status byte: dropped
    // Only the bytes up to and including the first 0xf7 are passed on; the two trailing 9s are
    // dropped.
    in.sysex (4, { 0xf0, 1, 2, 0xf7, 9, 9 });
    // An empty SysEx gives no message at all.
    in.sysex (5, {});
    bridge.process (64, in, out);

    EXPECT_EQ (lastMidi(), (std::vector<std::pair<int, Bytes>> {
                               { 1, { 0xb0, 1, 100 } }, { 2, { 0xc0, 5 } }, { 4, { 0xf0, 1, 2, 0xf7 } } }));
}

TEST_F (Processing, EventsOfOtherSpacesAndUnusedKindsAreIgnored)
{
    clap_event_note foreign {};
    // Header fields in order: size, time, space id, type, flags. Space id 7 is not the core space,
    // so this note-on is ignored.
    foreign.header = { sizeof (foreign), 1, 7, CLAP_EVENT_NOTE_ON, 0 };
    foreign.key = 60;
    foreign.velocity = 1.0;
    in.add (foreign.header);

    // Choke and note-end events have no MIDI form here and produce nothing.
    for (const uint16_t type : { CLAP_EVENT_NOTE_CHOKE, CLAP_EVENT_NOTE_END })
    {
        clap_event_note note {};
        note.header = { sizeof (note), 1, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        in.add (note.header);
    }

    // A modulation amount does not move the parameter: the block still sees gain 0.
    clap_event_param_mod mod {};
    mod.header = { sizeof (mod), 1, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
    mod.param_id = bridge.idOf ("gain");
    mod.amount = 0.5;
    in.add (mod.header);

    bridge.process (64, in, out);
    EXPECT_TRUE (lastBlock().midi.empty());
    EXPECT_EQ (lastBlock().gainValue, 0.0f);
}

TEST_F (Processing, AParameterValueTakesEffectForTheWholeBlock)
{
    // Although the value arrives at sample 300, the block as a whole sees the gain the value sets.
    in.paramValue (300, bridge.idOf ("gain"), 1.0);
    bridge.process (512, in, out);
    EXPECT_EQ (lastBlock().gainValue, 12.0f);
}

TEST_F (Processing, TheProcessorWritesIntoTheHostsChannels)
{
    // The 1, 2 and, in the 130-channel test, 128 checked here are what the fake processor writes
    // into channels 0, 1 and 127.
    AudioPort output (2, 64);
    bridge.instance->process (64, &output, in, out);

    // The processor's buffer points straight at the host's channel memory rather than at a copy.
    EXPECT_EQ (lastBlock().channel0, output.channel (0));
    EXPECT_EQ (output.channel (0)[0], 1.0f);
    EXPECT_EQ (output.channel (1)[63], 2.0f);
}

TEST_F (Processing, InputsAreCopiedUnlessTheyShareTheOutputsBuffer)
{
    AudioPort output (2, 16);
    // Every input sample starts at 0.25.
    AudioPort input (2, 16, 0.25f);

    // Channel 0 is processed in place; channel 1 comes from a buffer of its own.
    clap_audio_buffer inputBuffer = *input.buffer();
    // Channel 0 of the input is the output's own memory, while channel 1 points into the separate
    // input port.
    float* inputChannels[2] = { output.channel (0), input.channel (1) };
    inputBuffer.data32 = inputChannels;
    // Seen at entry only if the shared channel is left in place and not overwritten by a copy.
    output.channel (0)[0] = 0.5f;

    float seenAtEntry[2] = {};
    bridge.processor->onBlock = [&] (juce::AudioBuffer<float>& buffer)
    {
        seenAtEntry[0] = buffer.getSample (0, 0);
        seenAtEntry[1] = buffer.getSample (1, 0);
    };

    auto process = testhost::processCall (16, &output, in, out);
    process.audio_inputs = &inputBuffer;
    process.audio_inputs_count = 1;
    ASSERT_EQ (bridge.instance->process (process), CLAP_PROCESS_CONTINUE);

    EXPECT_EQ (seenAtEntry[0], 0.5f);
    EXPECT_EQ (seenAtEntry[1], 0.25f);
    EXPECT_EQ (lastBlock().numChannels, 2);
}

TEST_F (Processing, AtMost128OutputChannelsReachTheProcessor)
{
    // 130 host channels: the processor gets the first 128, and channel 128 stays at its initial
    // zero.
    AudioPort output (130, 8);
    bridge.instance->process (8, &output, in, out);
    EXPECT_EQ (lastBlock().numChannels, 128);
    EXPECT_EQ (output.channel (127)[0], 128.0f);
    EXPECT_EQ (output.channel (128)[0], 0.0f);
}

//==================================================================================================
// Blocks that would make the processor write through a bad pointer fail instead.

struct BadBlockCase
{
    // Names the instantiated case in the test output.
    const char* label;
    // Damages the process record or the port's channel table before the call.
    std::function<void (clap_process&, clap_audio_buffer&)> spoil;
    // The one host-misbehaving report the call must log.
    const char* message;
};

class BadBlock : public Processing, public ::testing::WithParamInterface<BadBlockCase> {};

TEST_P (BadBlock, FailsWithoutCallingTheProcessor)
{
    // 1024 frames of storage, so the 513-frame case never asks for more than the channels hold.
    AudioPort output (2, 1024);
    clap_audio_buffer port = *output.buffer();
    float* channels[2] = { output.channel (0), output.channel (1) };
    port.data32 = channels;

    in.noteOn (0, 60, 1.0);
    // The output port is swapped for a local copy with its own channel table, which `spoil` may
    // null out without touching the AudioPort.
    auto process = testhost::processCall (512, nullptr, in, out);
    process.audio_outputs = &port;
    process.audio_outputs_count = 1;
    GetParam().spoil (process, port);
    // Clears earlier log entries so only this call's report is compared.
    bridge.host.clearRecord();

    EXPECT_EQ (bridge.instance->process (process), CLAP_PROCESS_ERROR);
    EXPECT_TRUE (bridge.processor->blocks.empty());
    EXPECT_EQ (bridge.host.logMessages (CLAP_LOG_HOST_MISBEHAVING), std::vector<std::string> { GetParam().message });

    // Nothing of the refused block stays behind.
    in.clear();
    // The note at 0 given with the refused block must not show up in this next block.
    EXPECT_EQ (bridge.process (512, in, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (lastBlock().midi.empty());
}

// The last argument names each case after its label.
INSTANTIATE_TEST_SUITE_P (
    Mends, BadBlock,
    ::testing::Values (
        BadBlockCase { "longerThanActivated", [] (clap_process& p, clap_audio_buffer&) { p.frames_count = 513; },
                       "Host called clap_plugin.process() with more frames than the maximum frame count of the activation: 513 > 512" },
        BadBlockCase { "nullChannel", [] (clap_process&, clap_audio_buffer& port) { port.data32[1] = nullptr; },
                       "Host called clap_plugin.process() with a null audio buffer" },
        BadBlockCase { "nullChannelTable", [] (clap_process&, clap_audio_buffer& port) { port.data32 = nullptr; },
                       "Host called clap_plugin.process() with a null audio buffer" },
        BadBlockCase { "nullPortArray", [] (clap_process& p, clap_audio_buffer&) { p.audio_outputs = nullptr; },
                       "Host called clap_plugin.process() with a null audio buffer" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
clap_event_transport fullTransport()
{
    clap_event_transport t {};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
            | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    t.tempo = 96.0;
    // In beat time 3.5 beats; seconds below are 1.25 in CLAP second time.
    t.song_pos_beats = 7 * CLAP_BEATTIME_FACTOR / 2;
    t.bar_start = 2 * CLAP_BEATTIME_FACTOR;
    t.bar_number = 5;
    t.loop_start_beats = 1 * CLAP_BEATTIME_FACTOR;
    t.loop_end_beats = 9 * CLAP_BEATTIME_FACTOR;
    t.song_pos_seconds = 5 * CLAP_SECTIME_FACTOR / 4;
    t.tsig_num = 7;
    t.tsig_denom = 8;
    return t;
}

TEST_F (Processing, ThePlayHeadAnswersWithTheBlocksTransport)
{
    const auto transport = fullTransport();
    bridge.process (64, in, out, &transport);

    const auto& position = lastBlock().position;
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 96.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 7);
    EXPECT_EQ (position->getTimeSignature()->denominator, 8);
    EXPECT_EQ (*position->getPpqPosition(), 3.5);
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 2.0);
    EXPECT_EQ (*position->getBarCount(), 5);
    EXPECT_EQ (position->getLoopPoints()->ppqStart, 1.0);
    EXPECT_EQ (position->getLoopPoints()->ppqEnd, 9.0);
    EXPECT_EQ (*position->getTimeInSeconds(), 1.25);
    // Derived from the seconds timeline and the activated rate: 1.25 × 48000 = 60000.
    EXPECT_EQ (*position->getTimeInSamples(), 60000);
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_TRUE (position->getIsLooping());
    // The transport has no frame rate or host time, so both stay unset.
    EXPECT_FALSE (position->getFrameRate().hasValue());
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
}

TEST_F (Processing, AbsentFlagsLeaveTheirPartsUnset)
{
    clap_event_transport transport {};
    // Only the recording flag is set, so the tempo of 140 is never read.
    transport.flags = CLAP_TRANSPORT_IS_RECORDING;
    transport.tempo = 140.0;
    bridge.process (64, in, out, &transport);

    const auto& position = lastBlock().position;
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue());
    EXPECT_FALSE (position->getPpqPosition().hasValue());
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_TRUE (position->getIsRecording());
}

TEST_F (Processing, ATransportEventReplacesTheBlocksTransport)
{
    auto first = fullTransport();
    auto second = fullTransport();
    second.tempo = 150.0;
    // The event at sample 10 overrides the tempo of the transport passed with the call: 150, not
    // 96.
    in.transport (10, second);
    bridge.process (64, in, out, &first);
    EXPECT_EQ (*lastBlock().position->getBpm(), 150.0);

    in.clear();
    bridge.process (64, in, out);
    EXPECT_FALSE (lastBlock().position.hasValue()) << "no transport in the record and no transport event";
}

TEST_F (Processing, ThePlayHeadForgetsTheTransportWhenTheCallReturns)
{
    const auto transport = fullTransport();
    bridge.process (64, in, out, &transport);
    EXPECT_FALSE (bridge.processor->getPlayHead()->getPosition().hasValue());

    // A transport event delivered by a parameter flush does not outlive the flush either.
    in.transport (0, transport);
    // Runs the flush as the host's audio thread would, with the transport arriving as an event.
    bridge.host.onAudioThread ([&] { bridge.instance->flush (in, out); });
    EXPECT_FALSE (bridge.processor->getPlayHead()->getPosition().hasValue());
}

} // namespace
} // namespace velmora::test
