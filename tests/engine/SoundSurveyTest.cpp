/*
 * Checks the survey module's level measurements and its WAV reader. A generated sine is measured
 * for octave-band power, RMS and peak at several rates. The same audio is then encoded as 32-bit
 * float and as 24-bit PCM, written to the temp folder, read back and compared sample by sample.
 */
#include "PhraseWav.h"
#include "SoundSurvey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace velmora;

namespace
{
// Both channels get identical samples, floor(seconds * rate) of them, computed in double and
// rounded to float.
phrase::StereoAudio sine (double rate, double frequency, float amplitude, double seconds)
{
    phrase::StereoAudio audio;
    audio.sampleRate = rate;
    const auto n = static_cast<std::size_t> (seconds * rate);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto x = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / rate));
        audio.left.push_back (x);
        audio.right.push_back (x);
    }
    return audio;
}
} // namespace

// A sinusoid's power is half its squared amplitude whatever the rate and the stretch measured.
TEST (SoundSurvey, SineReadsItsPowerInItsOwnBandAtEveryRate)
{
    // A sine of amplitude A has power A²/2; with A = 0.5 that is 0.125, about -9.03 dB.
    const double power = 10.0 * std::log10 (0.5 * 0.5 * 0.5);
    for (const double rate : { 22050.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto audio = sine (rate, 1000.0, 0.5f, 1.0);
        const auto levels = survey::octaveLevels (audio, 0.1, 0.9);
        EXPECT_NEAR (levels[3], power, 0.05) << rate;
        for (const std::size_t far : { 0u, 1u, 5u, 6u })
            EXPECT_LT (levels[far], power - 80.0) << rate << " band " << far;
        EXPECT_NEAR (survey::rmsDb (audio, 0.1, 0.9), power, 0.01) << rate;
        // The peak is read over the whole second, where the sine nears its crest, so 0.5 reads as
        // about -6.02 dB.
        EXPECT_NEAR (survey::peakDb (audio, 0.0, 1.0), 20.0 * std::log10 (0.5), 0.01) << rate;
    }
}

TEST (SoundSurvey, ReadsTheWavFilesOfTheTools)
{
    phrase::StereoAudio audio = sine (44100.0, 440.0, 0.25f, 0.1);
    // This makes the two channels differ, so a swapped or duplicated channel would show, and it
    // adds a full-scale negative sample.
    audio.right[3] = -1.0f;
    const auto folder = std::filesystem::temp_directory_path();
    for (const auto format : { phrase::WavFormat::float32, phrase::WavFormat::pcm24 })
    {
        const auto path = folder / "sound_survey_test.wav";
        const auto bytes = phrase::encodeWav (audio, format);
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));

        phrase::StereoAudio read;
        ASSERT_TRUE (survey::readWav (path.string(), read));
        EXPECT_EQ (read.sampleRate, 44100.0);
        ASSERT_EQ (read.left.size(), audio.left.size());
        // Float32 must round-trip exactly; 24-bit PCM may be off by one step of 1/(2^23 - 1).
        const float step = format == phrase::WavFormat::float32 ? 0.0f : 1.0f / 8388607.0f;
        for (std::size_t i = 0; i < audio.left.size(); ++i)
        {
            ASSERT_NEAR (read.left[i], audio.left[i], step) << i;
            ASSERT_NEAR (read.right[i], audio.right[i], step) << i;
        }
        std::filesystem::remove (path);
    }
    phrase::StereoAudio none;
    // A file that does not exist must make the reader report failure.
    EXPECT_FALSE (survey::readWav ((folder / "no such file.wav").string(), none));
}
