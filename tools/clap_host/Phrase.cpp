/*
 * Builds a phrase of notes, plays it through a plug-in block by block, and saves the output as a
 * float WAV. renderPhrase turns each note into frame-stamped on and off events and sorts them. It
 * then hands each block the events falling inside it, timed from the block's start, while it
 * collects both output channels. writeWav writes those samples after a hand-built RIFF header.
 */
#include "Phrase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace velmora::testhost
{

std::vector<PhraseNote> demoPhrase()
{
    static constexpr int16_t keys[] = { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60 };
    std::vector<PhraseNote> phrase;

    for (size_t i = 0; i < std::size (keys); ++i)
        phrase.push_back ({ 0.18 * static_cast<double> (i), 0.16, keys[i], i % 2 == 0 ? 0.8 : 0.6 });

    for (const int16_t key : { 48, 60, 67 })
        phrase.push_back ({ 3.0, 1.0, key, 0.9 });

    return phrase;
}

namespace
{
// One note-on or note-off at an absolute frame, the form the block loop consumes.
struct TimedNote
{
    uint64_t frame;
    bool on;
    int16_t key;
    double velocity;
};
} // namespace

Rendering renderPhrase (PluginInstance& instance, const std::vector<PhraseNote>& phrase, double sampleRate,
                        uint32_t blockSize, double tailSeconds)
{
    Rendering result;
    result.sampleRate = sampleRate;

    std::vector<TimedNote> notes;
    double end = 0.0;

    for (const auto& note : phrase)
    {
        // At 48000 Hz, a note at 0.18 s lasting 0.16 s gives an on at frame 8640 and an off at
        // frame 16320.
        const auto on = static_cast<uint64_t> (std::llround (note.start * sampleRate));
        const auto off = static_cast<uint64_t> (std::llround ((note.start + note.length) * sampleRate));
        notes.push_back ({ on, true, note.key, note.velocity });
        notes.push_back ({ off, false, note.key, 0.0 });
        end = std::max (end, note.start + note.length);
    }

    // A stable sort keeps events on the same frame in push order. A note's on therefore stays
    // ahead of its own off, even when both round to one frame.
    std::stable_sort (notes.begin(), notes.end(), [] (const TimedNote& a, const TimedNote& b) { return a.frame < b.frame; });

    // The demo phrase ends at 4.0 s; with a 1 s tail at 48000 Hz this gives 240000 frames.
    const auto totalFrames = static_cast<uint64_t> (std::ceil ((end + tailSeconds) * sampleRate));

    // The minimum of 1 frame allows for a final block shorter than blockSize. On failure the
    // channels stay empty.
    if (! instance.activate (sampleRate, 1, blockSize) || ! instance.startProcessing())
    {
        result.lastStatus = CLAP_PROCESS_ERROR;
        return result;
    }

    AudioPort output (2, blockSize);
    EventList in;
    OutputEvents out;
    size_t next = 0;

    for (uint64_t start = 0; start < totalFrames; start += blockSize)
    {
        // The last block may be short: 240000 frames in 512-frame blocks leave 384 for the final
        // block.
        const auto frames = static_cast<uint32_t> (std::min<uint64_t> (blockSize, totalFrames - start));
        in.clear();
        out.clear();

        // next carries over between blocks, so each event is sent once, in the block that holds
        // its frame.
        for (; next < notes.size() && notes[next].frame < start + frames; ++next)
        {
            const auto& note = notes[next];
            const auto time = static_cast<uint32_t> (note.frame - start);

            if (note.on)
                in.noteOn (time, note.key, note.velocity);
            else
                in.noteOff (time, note.key, note.velocity);
        }

        // lastStatus is overwritten every block, so it reports the final one; failedBlocks keeps
        // count of the errors.
        result.lastStatus = instance.process (frames, &output, in, out);

        if (result.lastStatus == CLAP_PROCESS_ERROR)
            ++result.failedBlocks;

        // Output is appended even for a failed block, so the channels always hold totalFrames
        // samples.
        result.left.insert (result.left.end(), output.channel (0), output.channel (0) + frames);
        result.right.insert (result.right.end(), output.channel (1), output.channel (1) + frames);
        // Between blocks, the host answers whatever callbacks the plug-in requested during
        // processing.
        instance.host().runRequestedCallbacks();
    }

    instance.stopProcessing();
    instance.deactivate();
    return result;
}

namespace
{
// Little-endian, as RIFF requires.
void put32 (std::ofstream& out, uint32_t value)
{
    const char bytes[4] = { static_cast<char> (value), static_cast<char> (value >> 8), static_cast<char> (value >> 16),
                            static_cast<char> (value >> 24) };
    out.write (bytes, 4);
}

void put16 (std::ofstream& out, uint16_t value)
{
    const char bytes[2] = { static_cast<char> (value), static_cast<char> (value >> 8) };
    out.write (bytes, 2);
}
} // namespace

bool writeWav (const std::string& path, const Rendering& rendering)
{
    std::ofstream out (path, std::ios::binary);

    if (! out)
        return false;

    // Only as many frames as the shorter channel holds are written.
    const auto frames = static_cast<uint32_t> (std::min (rendering.left.size(), rendering.right.size()));
    const uint32_t dataBytes = frames * 2 * 4;
    const auto rate = static_cast<uint32_t> (std::lround (rendering.sampleRate));

    out.write ("RIFF", 4);
    // The RIFF size counts "WAVE", the fmt, fact and data chunks with their 8-byte headers; 1000
    // frames give 4 + 26 + 12 + 8008 = 8050.
    put32 (out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    // An 18-byte fmt chunk, whose last field is an extension size of 0.
    put32 (out, 18);
    put16 (out, 3); // IEEE float
    put16 (out, 2);
    put32 (out, rate);
    // The byte rate: 48000 Hz times 2 channels times 4 bytes gives 384000.
    put32 (out, rate * 2 * 4);
    put16 (out, 2 * 4);
    put16 (out, 32);
    put16 (out, 0);
    // The fact chunk carries the frame count, as WAV files in non-PCM formats do.
    out.write ("fact", 4);
    put32 (out, 4);
    put32 (out, frames);
    out.write ("data", 4);
    put32 (out, dataBytes);

    for (uint32_t i = 0; i < frames; ++i)
    {
        for (const float sample : { rendering.left[i], rendering.right[i] })
        {
            uint32_t bits = 0;
            // The float's bits are copied unchanged and stored little-endian; frames are written
            // left then right.
            std::memcpy (&bits, &sample, 4);
            put32 (out, bits);
        }
    }

    return static_cast<bool> (out);
}

} // namespace velmora::testhost
