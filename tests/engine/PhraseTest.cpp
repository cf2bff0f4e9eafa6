/*
 * Checks the rendered demonstration phrase and its WAV encoding. The 48 kHz phrase is rendered
 * once and shared. The tests compare each single strike's pitch with the engine's tuning, bound
 * every sample, require identical bytes from two renders, expect empty output for unusable rates,
 * and read back 24-bit PCM and float WAV layouts with little-endian helpers.
 */
#include "EngineFixture.h"
#include "EnginePhrase.h"
#include "Spectrum.h"
#include "PhraseWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using velmora::phrase::StereoAudio;
using velmora::phrase::WavFormat;

namespace
{
// A function-local static renders on the first call only and is reused by every later test; C++
// makes its initialisation thread-safe.
const StereoAudio& phraseAt48k()
{
    static const StereoAudio audio = velmora::phrase::renderPhrase (48000.0);
    return audio;
}

// Little-endian: b[at] is the lowest byte. The caller must keep at + 3 inside the vector.
std::uint32_t u32At (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t> (b[at]) | static_cast<std::uint32_t> (b[at + 1]) << 8
         | static_cast<std::uint32_t> (b[at + 2]) << 16 | static_cast<std::uint32_t> (b[at + 3]) << 24;
}

std::uint16_t u16At (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t> (b[at] | b[at + 1] << 8);
}

std::string tagAt (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::string (b.begin() + static_cast<std::ptrdiff_t> (at), b.begin() + static_cast<std::ptrdiff_t> (at + 4));
}

// Sign-extends 24 bits: with bit 23 set, 2^24 is subtracted, so bytes 01 00 80 give 0x800001,
// which becomes -8388607.
std::int32_t pcm24At (const std::vector<std::uint8_t>& b, std::size_t at)
{
    const auto v = static_cast<std::int32_t> (b[at] | b[at + 1] << 8 | b[at + 2] << 16);
    return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}
} // namespace

TEST (Phrase, StrokesSoundAtTheTunedPitches)
{
    const StereoAudio& audio = phraseAt48k();
    const auto engine = velmora::test::preparedEngine (48000.0, velmora::phrase::phraseParams());

    for (const auto& strike : velmora::phrase::singleStrikes())
    {
        // After the strike glide, while the key is held.
        const auto from = static_cast<std::size_t> ((strike.seconds + 0.15) * 48000.0);
        const auto to = static_cast<std::size_t> ((strike.seconds + strike.heldSeconds) * 48000.0);
        std::vector<float> mono;
        // Left plus right forms a mono signal for the peak search.
        for (std::size_t i = from; i < to; ++i)
            mono.push_back (audio.left[i] + audio.right[i]);

        const int slot = velmora::test::slotOf (*engine, strike.note);
        ASSERT_GE (slot, 0) << strike.note;
        const double tuned = engine->stringSet.tunings[static_cast<std::size_t> (slot)].frequency;
        // The peak is searched within ±3% of the tuned frequency, about ±51 cents, and must land
        // within 3 cents.
        const double heard = velmora::test::peakFrequency (mono, 48000.0, tuned * 0.97, tuned * 1.03);
        EXPECT_NEAR (velmora::test::cents (heard, tuned), 0.0, 3.0) << "note " << strike.note << " at " << tuned << " Hz";
    }
}

TEST (Phrase, IsFiniteBoundedAndAudible)
{
    const StereoAudio& audio = phraseAt48k();
    // The length is phraseSeconds × rate, rounded to whole samples.
    ASSERT_EQ (audio.left.size(), static_cast<std::size_t> (std::llround (velmora::phrase::phraseSeconds() * 48000.0)));
    for (const auto* channel : { &audio.left, &audio.right })
        for (const float x : *channel)
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1.0f);
    const float peak = velmora::phrase::peakLevel (audio);
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 0.8f); // the phrase never reaches the soft clipper

    // The tail dies away after the last notes.
    float last = 0.0f;
    // The last 4800 samples are the final 0.1 s at 48 kHz.
    for (std::size_t i = audio.left.size() - 4800; i < audio.left.size(); ++i)
        last = std::max (last, std::abs (audio.left[i]));
    EXPECT_LT (last, 1e-3f);
}

TEST (Phrase, SameRateGivesTheSameBytes)
{
    const auto again = velmora::phrase::renderPhrase (48000.0);
    // Rendering is deterministic: a second render encodes to the same bytes in both formats.
    EXPECT_EQ (velmora::phrase::encodeWav (again, WavFormat::pcm24), velmora::phrase::encodeWav (phraseAt48k(), WavFormat::pcm24));
    EXPECT_EQ (velmora::phrase::encodeWav (again, WavFormat::float32), velmora::phrase::encodeWav (phraseAt48k(), WavFormat::float32));
}

TEST (Phrase, UnusableRateRendersNothing)
{
    // A zero rate, a NaN rate or a second argument of 0 each yield no samples.
    EXPECT_TRUE (velmora::phrase::renderPhrase (0.0).left.empty());
    EXPECT_TRUE (velmora::phrase::renderPhrase (std::numeric_limits<double>::quiet_NaN()).left.empty());
    EXPECT_TRUE (velmora::phrase::renderPhrase (48000.0, 0).left.empty());
}

TEST (WavFile, Pcm24Layout)
{
    StereoAudio audio;
    audio.sampleRate = 44100.0;
    audio.left = { 1.0f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
    audio.right = { -1.0f, -0.25f, -3.0f, 1.0f / 8388607.0f };
    const auto b = velmora::phrase::encodeWav (audio, WavFormat::pcm24);

    // A 44-byte header plus 4 frames of 6 bytes (two channels of 3 bytes).
    ASSERT_EQ (b.size(), 44u + 4u * 6u);
    EXPECT_EQ (tagAt (b, 0), "RIFF");
    // The RIFF size field excludes its own 8-byte tag and size.
    EXPECT_EQ (u32At (b, 4), b.size() - 8);
    EXPECT_EQ (tagAt (b, 8), "WAVE");
    EXPECT_EQ (tagAt (b, 12), "fmt ");
    EXPECT_EQ (u32At (b, 16), 16u);
    EXPECT_EQ (u16At (b, 20), 1);        // integer PCM
    EXPECT_EQ (u16At (b, 22), 2);        // stereo
    EXPECT_EQ (u32At (b, 24), 44100u);
    // Byte rate is the sample rate times the 6-byte block.
    EXPECT_EQ (u32At (b, 28), 44100u * 6u);
    EXPECT_EQ (u16At (b, 32), 6);
    EXPECT_EQ (u16At (b, 34), 24);
    EXPECT_EQ (tagAt (b, 36), "data");
    EXPECT_EQ (u32At (b, 40), 24u);

    // Interleaved left and right. Full scale is ±8388607, so -1 maps to -8388607. 0.5 gives
    // 4194303.5, which becomes 4194304, and -0.25 gives -2097152. 2 and -3 clip, NaN becomes 0,
    // and 1/8388607 becomes 1.
    const std::int32_t expected[] = { 8388607, -8388607, 4194304, -2097152, 8388607, -8388607, 0, 1 };
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ (pcm24At (b, 44 + 3 * i), expected[i]) << i;
}

TEST (WavFile, FloatLayout)
{
    StereoAudio audio;
    audio.sampleRate = 96000.0;
    audio.left = { 0.125f, -2.0f, 0.0f };
    audio.right = { 1.5f, 1e-3f, -0.0f };
    const auto b = velmora::phrase::encodeWav (audio, WavFormat::float32);

    // A 58-byte header (an 18-byte fmt chunk with its extension size, plus a 12-byte fact chunk)
    // and 3 frames of 8 bytes.
    ASSERT_EQ (b.size(), 58u + 3u * 8u);
    EXPECT_EQ (u32At (b, 4), b.size() - 8);
    EXPECT_EQ (u32At (b, 16), 18u);
    EXPECT_EQ (u16At (b, 20), 3);        // IEEE float
    EXPECT_EQ (u32At (b, 24), 96000u);
    EXPECT_EQ (u32At (b, 28), 96000u * 8u);
    EXPECT_EQ (u16At (b, 32), 8);
    EXPECT_EQ (u16At (b, 34), 32);
    EXPECT_EQ (u16At (b, 36), 0);
    EXPECT_EQ (tagAt (b, 38), "fact");
    EXPECT_EQ (u32At (b, 42), 4u);
    // The fact chunk holds the frame count, 3.
    EXPECT_EQ (u32At (b, 46), 3u);
    EXPECT_EQ (tagAt (b, 50), "data");
    EXPECT_EQ (u32At (b, 54), 24u);

    // Float samples are written without clipping (-2.0 and 1.5 stay), and the sign of -0.0
    // survives.
    const float expected[] = { 0.125f, 1.5f, -2.0f, 1e-3f, 0.0f, -0.0f };
    for (std::size_t i = 0; i < 6; ++i)
    {
        float x;
        const std::uint32_t bits = u32At (b, 58 + 4 * i);
        std::memcpy (&x, &bits, 4);
        // memcmp compares bits because -0.0 == 0.0 would pass a value comparison.
        EXPECT_EQ (std::memcmp (&x, &expected[i], 4), 0) << i;
    }
}
