// Rendering through processBlock: finite stereo at the usual rates and block sizes, without
// allocating; the keyboard queue; blocks that cannot render; preparation at unusable rates; what
// the host left in the buffer; parameters moved while the engine rests.
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::test
{
namespace
{
// Gives a buffer holding one note-on on MIDI channel 1 at the given sample position.
juce::MidiBuffer noteOn (int note, int velocity, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
    return midi;
}

juce::MidiBuffer noteOff (int note, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
    return midi;
}

// Sums the squares of every sample on every channel in double, so many small values still add up.
// The result is exactly zero only for bit-for-bit silence.
double energy (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double> (buffer.getSample (ch, i)) * buffer.getSample (ch, i);
    return sum;
}

// Stops at the first NaN or infinity on any channel.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

class Render : public ProcessorFixture
{
protected:
    // Each Render test starts from an instance that has not been prepared, so no engine exists
    // until prepareToPlay.
    std::unique_ptr<VelmoraSantoorProcessor> processor = makeProcessor();

    // Renders `blocks` stereo blocks with no events and gives their total energy.
    double renderSilence (int blocks, int blockSize = 512)
    {
        // The one buffer is reused for every block; the energy of each block counts only what
        // processBlock wrote into it.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, none);
            sum += energy (buffer);
        }
        return sum;
    }
};
} // namespace

TEST_F (Render, FiniteStereoAtUsualRatesAndBlockSizesWithoutAllocating)
{
    // There are two rates and five block sizes, so ten independent runs, each named by the trace
    // below.
    for (double rate : { 44100.0, 48000.0 })
        for (int blockSize : { 1, 32, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            // A fresh instance for each combination keeps voices from an earlier run out of this
            // one's sound.
            auto p = makeProcessor();
            p->prepareToPlay (rate, blockSize);
            p->queueKeyboardNote (67, 0.7f);

            // The blocks span about 0.4 s. For example, 48000 × 0.4 = 19200 samples, and 19200 /
            // 512 gives 37 blocks; at 44100 Hz with 4096 samples it gives 4 blocks; the max keeps
            // at least one block.
            const int blocks = std::max (1, static_cast<int> (rate * 0.4) / blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize);
            // Events built before counting: a chord, pedal, bend and mod wheel inside the first blocks.
            std::vector<juce::MidiBuffer> events (static_cast<std::size_t> (blocks));
            events[0].addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
            events[0].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            // Clamping to blocks − 1 keeps the index in range when there are few blocks. With 4
            // blocks, the bend at 5 and the mod wheel at 6 both land in block 3.
            events[static_cast<std::size_t> (std::min (blocks - 1, 3))].addEvent (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (90)), blockSize / 2);
            events[static_cast<std::size_t> (std::min (blocks - 1, 5))].addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
            events[static_cast<std::size_t> (std::min (blocks - 1, 6))].addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 0);
            events[static_cast<std::size_t> (blocks - 1)].addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);

            double sum = 0.0;
            bool finite = true;
            // Only the rendering loop is counted; energy and allFinite only read the buffer.
            const auto allocationsBefore = allocationsOnThisThread();
            for (int b = 0; b < blocks; ++b)
            {
                p->processBlock (buffer, events[static_cast<std::size_t> (b)]);
                finite = finite && allFinite (buffer);
                sum += energy (buffer);
            }
            const auto allocations = allocationsOnThisThread() - allocationsBefore;

            EXPECT_EQ (allocations, 0u);
            EXPECT_TRUE (finite);
            EXPECT_GT (sum, 1.0e-6);
            // The queued keyboard note was taken up during rendering.
            EXPECT_EQ (p->getNumQueuedKeyboardNotes(), 0);
        }
}

TEST_F (Render, BeforeActivationBlocksAreSilentAndKeyboardNotesWait)
{
    processor->queueKeyboardNote (62, 0.9f);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // A stray sample left by the host must not survive a block that has no engine behind it.
    buffer.setSample (0, 10, 0.5f);   // whatever the host left in the buffer is cleared
    auto midi = noteOn (60, 100);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (energy (buffer), 0.0);
    // Without an engine the keyboard note is kept in the queue rather than dropped.
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 1);
    processor->reset();   // nothing to reset yet

    processor->prepareToPlay (48000.0, 256);
    // Once prepared, the first blocks play the note that waited in the queue.
    EXPECT_GT (renderSilence (20, 256), 1.0e-6);   // the waiting keyboard note sounds
    EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 0);
}

TEST_F (Render, AfterTheQueueIsEmptiedSixtyThreeNotesFitAgain)
{
    processor->prepareToPlay (48000.0, 64);
    for (int round = 0; round < 2; ++round)
    {
        // This covers keys 43 to 86 and alternates velocity between 0.5 and 0.0, so notes of zero
        // velocity fill queue slots too.
        for (int i = 0; i < 64; ++i)
            processor->queueKeyboardNote (43 + i % 44, i % 2 == 0 ? 0.5f : 0.0f);
        EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 63);
        // One block drains all 63 notes, and the second round shows that the full capacity is
        // back.
        renderSilence (1, 64);
        EXPECT_EQ (processor->getNumQueuedKeyboardNotes(), 0);
    }
}

TEST_F (Render, AOneChannelBlockIsSilentButStillReleasesKeys)
{
    // Two identical instruments hold a key; one of them gets the note-off in a block with a
    // single output channel. Only that one may let the key go, which full hand damping makes
    // audible.
    auto released = makeProcessor();
    auto held = makeProcessor();
    for (auto* p : { released.get(), held.get() })
    {
        auto& damping = parameter (*p, "damping");
        // A normalised 1.0 sets damping to its top value, which the test's own comment calls full
        // hand damping.
        damping.setValueNotifyingHost (1.0f);
        p->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> stereo (2, 512);
        auto on = noteOn (60, 110);
        p->processBlock (stereo, on);
        // Both instruments now hold key 60 from a stereo block and have key 72 queued, so they
        // stay identical up to the mono block.
        p->queueKeyboardNote (72, 0.8f);
    }

    juce::AudioBuffer<float> mono (1, 512);
    auto off = noteOff (60);
    released->processBlock (mono, off);
    EXPECT_EQ (energy (mono), 0.0);
    juce::MidiBuffer none;
    // The held instrument renders the same mono block without the note-off, so both have advanced
    // by the same number of samples.
    held->processBlock (mono, none);
    EXPECT_EQ (released->getNumQueuedKeyboardNotes(), 1);   // keyboard notes wait for a stereo block

    double releasedEnergy = 0.0, heldEnergy = 0.0;
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    bool differ = false;
    // 200 blocks of 512 samples at 48 kHz are about 2.1 s, long enough for the released key's
    // shorter ring to show in the summed energy.
    for (int block = 0; block < 200; ++block)
    {
        released->processBlock (a, none);
        held->processBlock (b, none);
        releasedEnergy += energy (a);
        heldEnergy += energy (b);
        for (int i = 0; i < 512; ++i)
            differ = differ || a.getSample (0, i) != b.getSample (0, i);
    }
    EXPECT_TRUE (differ);
    EXPECT_LT (releasedEnergy, heldEnergy);
    EXPECT_EQ (released->getNumQueuedKeyboardNotes(), 0);
}

TEST_F (Render, PreparingAtAnUnusableRateKeepsTheEngine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // A NaN rate before any engine exists builds none, so the note-on that follows is not heard.
    processor->prepareToPlay (nan, 512);   // no engine before, none after
    juce::AudioBuffer<float> buffer (2, 512);
    auto on = noteOn (60, 100);
    processor->processBlock (buffer, on);
    EXPECT_EQ (energy (buffer), 0.0);

    processor->prepareToPlay (44100.0, 512);
    // Zero, negative, NaN, infinite and absurdly high rates each leave the 44.1 kHz engine in
    // place.
    for (double bad : { 0.0, -48000.0, nan, inf, 1.0e9 })
        processor->prepareToPlay (bad, 512);
    processor->processBlock (buffer, on);
    // The energy of this block and ten more are added, so the note counts wherever in them it
    // starts to sound.
    EXPECT_GT (energy (buffer) + renderSilence (10), 1.0e-6) << "the 44.1 kHz engine still plays";
}

TEST_F (Render, EqualInputsGiveEqualAudioFromAFreshEngine)
{
    auto other = makeProcessor();
    std::vector<float> first, second;
    // Both instances run the same schedule, and each appends its right channel to its own vector.
    for (auto [p, out] : { std::pair { processor.get(), &first }, std::pair { other.get(), &second } })
    {
        p->prepareToPlay (44100.0, 128);
        juce::AudioBuffer<float> buffer (2, 128);
        for (int block = 0; block < 50; ++block)
        {
            // The note starts at sample 17 of block 0, so the event's offset inside the block is
            // part of what must repeat.
            auto midi = block == 0 ? noteOn (64, 90, 17) : juce::MidiBuffer();
            p->processBlock (buffer, midi);
            out->insert (out->end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 128);
        }
    }
    EXPECT_EQ (first, second);

    // A second activation starts from scratch as well.
    processor->prepareToPlay (44100.0, 128);
    std::vector<float> again;
    juce::AudioBuffer<float> buffer (2, 128);
    for (int block = 0; block < 50; ++block)
    {
        auto midi = block == 0 ? noteOn (64, 90, 17) : juce::MidiBuffer();
        processor->processBlock (buffer, midi);
        again.insert (again.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 128);
    }
    EXPECT_EQ (again, first);
}

// The engine writes every sample of the first two channels, whatever the host left in them, and
// any further channels come out silent: against a stereo buffer cleared before every block.
TEST_F (Render, WhatTheHostLeftInTheBufferIsOverwritten)
{
    // The rates are 44.1 and 192 kHz, and the block sizes are an odd 37 and 128.
    for (const double rate : { 44100.0, 192000.0 })
    {
        for (const int blockSize : { 37, 128 })
        {
            auto clean = makeProcessor();
            // The fixture's processor is prepared again for each rate and size while clean is new
            // each time, so this also checks that a re-prepared engine matches a fresh one.
            processor->prepareToPlay (rate, blockSize);
            clean->prepareToPlay (rate, blockSize);
            // left has four channels that are refilled with garbage before every block; expected
            // has two channels that are cleared before every block.
            juce::AudioBuffer<float> left (4, blockSize), expected (2, blockSize);
            double heard = 0.0;
            for (int block = 0; block < 100; ++block)
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        left.setSample (ch, i, i % 2 == 0 ? 0.7f : std::numeric_limits<float>::quiet_NaN());
                expected.clear();
                auto midi = block == 3 ? noteOn (60, 100, 5) : juce::MidiBuffer();
                // Each instance is given its own copy of the same events.
                auto same = midi;
                processor->processBlock (left, midi);
                clean->processBlock (expected, same);
                heard += energy (expected);
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (std::memcmp (left.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * static_cast<std::size_t> (blockSize)), 0)
                        << rate << " Hz, " << blockSize << " samples, block " << block << ", channel " << ch;
                for (int ch = 2; ch < 4; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (left.getSample (ch, i), 0.0f) << "channel " << ch;
            }
            EXPECT_GT (heard, 0.0);
        }
    }
}

// A parameter moved while the engine rests, by its own setter or by a host state that holds the
// new value, is heard in the next note as if it had been set before activation, for a sound
// parameter and for the tuning.
TEST_F (Render, AParameterMovedAtRestIsHeardAsIfSetBeforeActivation)
{
    struct Move { const char* id; float plainValue; };
    for (const double rate : { 48000.0, 192000.0 })
    {
        // The moves are two sound parameters and sa, whose 3.0f is a choice index, which is the
        // tuning case.
        for (const Move move : { Move { "volume", -9.0f }, Move { "eq_high", 4.0f }, Move { "sa", 3.0f } })
        for (const bool byState : { false, true })
        {
            auto moved = makeProcessor();
            auto setBefore = makeProcessor();
            // setBefore gets the value before activation, and its saved state then holds the new
            // value for the byState run.
            auto& parameterOfSetBefore = parameter (*setBefore, move.id);
            parameterOfSetBefore.setValueNotifyingHost (parameterOfSetBefore.convertTo0to1 (move.plainValue));
            juce::MemoryBlock state;
            setBefore->getStateInformation (state);
            moved->prepareToPlay (rate, 128);
            setBefore->prepareToPlay (rate, 128);

            std::vector<float> heard, expected;
            juce::AudioBuffer<float> buffer (2, 128);
            for (int block = 0; block < 60; ++block)
            {
                // Block 20 falls in a stretch where nothing is sounding, ten blocks before the
                // note.
                if (block == 20 && byState)
                    moved->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                if (block == 20 && ! byState)
                {
                    auto& p = parameter (*moved, move.id);
                    p.setValueNotifyingHost (p.convertTo0to1 (move.plainValue));
                }
                for (auto [p, out] : { std::pair { moved.get(), &heard }, std::pair { setBefore.get(), &expected } })
                {
                    // Both instances get the note at sample 17 of block 30 and write into the same
                    // buffer, one after the other.
                    auto midi = block == 30 ? noteOn (64, 90, 17) : juce::MidiBuffer();
                    p->processBlock (buffer, midi);
                    out->insert (out->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 128);
                }
            }
            // The left channels over all 60 blocks must match bit for bit, so the moved value must
            // be in effect by the note with no glide left over.
            EXPECT_EQ (std::memcmp (heard.data(), expected.data(), sizeof (float) * heard.size()), 0)
                << rate << " Hz, " << move.id << (byState ? " by a host state" : "");
            // The buffer last holds setBefore's block 59, so this checks that the note still
            // sounds at the end.
            EXPECT_GT (energy (buffer), 0.0);
        }
    }
}
} // namespace velmora::test
