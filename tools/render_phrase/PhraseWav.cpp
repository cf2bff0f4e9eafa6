/*
 * Serializes StereoAudio into an in-memory RIFF/WAVE image: the RIFF header, a fmt chunk, a fact
 * chunk for float output, then the interleaved data chunk. Writer appends each field little-endian
 * to one byte vector. peakLevel scans both channels independently of the encoder.
 */
#include "PhraseWav.h"

#include "EnginePhrase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::phrase
{
namespace
{
    constexpr std::uint16_t kFormatPcm = 1;
    constexpr std::uint16_t kFormatFloat = 3;
    constexpr std::uint16_t kChannels = 2;

    struct Writer
    {
        std::vector<std::uint8_t>& bytes;

        // Copies exactly four characters; the tag must have at least four.
        void tag (const char* fourCc)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back (static_cast<std::uint8_t> (fourCc[i]));
        }
        void u16 (std::uint32_t v) { littleEndian (v, 2); }
        void u32 (std::uint32_t v) { littleEndian (v, 4); }
        // Writes the low byte first. With a count of 3, a negative 24-bit value keeps its
        // two's-complement pattern; for example, -1 becomes FF FF FF.
        void littleEndian (std::uint32_t v, int count)
        {
            for (int i = 0; i < count; ++i)
                bytes.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
        }
    };

    std::int32_t toPcm24 (float x)
    {
        const double clipped = std::clamp (static_cast<double> (x), -1.0, 1.0); // a NaN stays NaN
        // Full scale maps to ±8388607, so -8388608 is never produced.
        const double scaled = std::nearbyint (clipped * 8388607.0);
        // Only a NaN reaches here as non-finite, since the clamp bounds everything else; it is
        // written as silence.
        return std::isfinite (scaled) ? static_cast<std::int32_t> (scaled) : 0;
    }
} // namespace

std::vector<std::uint8_t> encodeWav (const StereoAudio& audio, WavFormat format)
{
    const bool pcm = format == WavFormat::pcm24;
    const std::uint32_t bytesPerSample = pcm ? 3 : 4;
    // The shorter channel sets the frame count; extra samples in the longer one are dropped.
    const std::size_t frames = std::min (audio.left.size(), audio.right.size());
    const auto dataBytes = static_cast<std::uint32_t> (frames * kChannels * bytesPerSample);
    const auto rate = static_cast<std::uint32_t> (std::lround (audio.sampleRate));
    // Float output uses 18 bytes: the 16-byte body plus the two-byte extension-size field written
    // below.
    const std::uint32_t fmtBytes = pcm ? 16 : 18;
    const std::uint32_t factBytes = pcm ? 0 : 12; // non-PCM data carries a fact chunk

    std::vector<std::uint8_t> bytes;
    bytes.reserve (44 + factBytes + 2 + dataBytes);
    Writer w { bytes };
    w.tag ("RIFF");
    // Counts everything after this field. For PCM that is 36 + dataBytes; for example, 1,137,600
    // stereo frames give 6,825,600 data bytes.
    w.u32 (4 + (8 + fmtBytes) + factBytes + (8 + dataBytes));
    w.tag ("WAVE");

    w.tag ("fmt ");
    w.u32 (fmtBytes);
    w.u16 (pcm ? kFormatPcm : kFormatFloat);
    w.u16 (kChannels);
    w.u32 (rate);
    // Byte rate; for example, 48000 × 2 × 3 = 288000 for 24-bit stereo.
    w.u32 (rate * kChannels * bytesPerSample);
    w.u16 (kChannels * bytesPerSample);
    w.u16 (bytesPerSample * 8);
    if (! pcm)
    {
        w.u16 (0); // no extension
        w.tag ("fact");
        w.u32 (4);
        // The fact chunk holds the number of frames per channel, not the number of samples.
        w.u32 (static_cast<std::uint32_t> (frames));
    }

    w.tag ("data");
    w.u32 (dataBytes);
    for (std::size_t i = 0; i < frames; ++i)
    {
        for (const float x : { audio.left[i], audio.right[i] })
        {
            if (pcm)
            {
                w.littleEndian (static_cast<std::uint32_t> (toPcm24 (x)), 3);
            }
            else
            {
                std::uint32_t bits = 0;
                // Copies the float's IEEE bits unchanged, so the written bytes do not depend on
                // host byte order.
                std::memcpy (&bits, &x, sizeof bits);
                w.u32 (bits);
            }
        }
    }
    return bytes;
}

float peakLevel (const StereoAudio& audio)
{
    float peak = 0.0f;
    // Returns 0 for empty audio. A NaN sample never raises the peak, because std::max keeps the
    // first argument when the comparison is false.
    for (const auto* channel : { &audio.left, &audio.right })
        for (const float x : *channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}
} // namespace velmora::phrase
