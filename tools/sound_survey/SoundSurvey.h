// Rendering and analysis for comparing the instrument's sound between host rates and settings.
#pragma once

#include "EngineParams.h"
#include "EnginePhrase.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora::survey
{
// The host rates a project may run at, and the one every other is compared with.
inline constexpr std::array<double, 7> kHostRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
inline constexpr double kReferenceRate = 48000.0;

// Octave bands from 125 Hz to 8 kHz, by their centres.
inline constexpr std::array<double, 7> kOctaveCentres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
using OctaveLevels = std::array<double, kOctaveCentres.size()>;

// Level of silence in the survey's dB figures.
inline constexpr double kSilentDb = -300.0;

// One stroke of `note` at MIDI velocity `velocity` at time 0, released after `heldSeconds`, rendered
// for `seconds` through a freshly prepared engine in host blocks of `blockSize` samples. No samples
// when the rate is not one an engine can be prepared for.
phrase::StereoAudio renderNote (double sampleRate, const EngineParams& params, int note, int velocity, double heldSeconds,
                                double seconds, int blockSize = 256);

// Mean power of both channels together (left plus right) between `from` and `to` seconds, in each
// octave band, in dB: the Hann-windowed spectrum's power summed over the band's bins (edges at the
// centre divided and multiplied by the square root of 2), scaled so that a sinusoid of amplitude 1
// in one channel reads -3.01 dB whatever the rate and the length.
OctaveLevels octaveLevels (const phrase::StereoAudio& audio, double from, double to);

// Mean power of both channels together between `from` and `to` seconds, dB (a full-scale sine in
// both channels reads -3.01 + 3.01 = 0 dB), and the largest magnitude there, dB.
double rmsDb (const phrase::StereoAudio& audio, double from, double to);
double peakDb (const phrase::StereoAudio& audio, double from, double to);

// Reads a 32-bit float or 24-bit PCM stereo WAV as written by the test host or render_phrase;
// false when the file is not one of those.
bool readWav (const std::string& path, phrase::StereoAudio& audio);
} // namespace velmora::survey
