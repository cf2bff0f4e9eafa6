#pragma once

#include <cstdint>
#include <vector>

namespace velmora::phrase
{
struct StereoAudio;

enum class WavFormat
{
    pcm24,   // 24-bit integer PCM
    float32, // 32-bit IEEE float
};

// A complete stereo RIFF/WAVE file of the audio, interleaved. 24-bit samples are clipped to
// [-1, 1] and rounded to the nearest step of 1/8388607; float samples are stored as they are.
std::vector<std::uint8_t> encodeWav (const StereoAudio& audio, WavFormat format);

// Largest magnitude of any sample of either channel.
float peakLevel (const StereoAudio& audio);
} // namespace velmora::phrase
