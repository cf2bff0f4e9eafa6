/*
 * Renders single notes through a freshly prepared engine and measures stereo audio, whether
 * rendered here or read from WAV files into the same StereoAudio form. Times in seconds become
 * frame indices clamped to the audio, so spans past the end shrink rather than overrun. Octave
 * bands come from a zero-padded, Hann-windowed transform per channel, summed and averaged over the
 * two channels. Every power figure passes through toDb, so zero power reads kSilentDb rather than
 * minus infinity.
 */
#include "SoundSurvey.h"

#include "EngineDriver.h"
#include "RadixTwoFft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace velmora::survey
{
namespace
{
    // Frame index of a time, limited to the audio.
    std::size_t frameAt (const phrase::StereoAudio& audio, double seconds)
    {
        // Negative times clamp to frame 0; for example, 0.1 s at 48000 Hz gives frame 4800. Only
        // the left channel's length limits the index, so both channels must be equally long.
        const double frame = std::round (std::max (seconds, 0.0) * audio.sampleRate);
        return std::min (audio.left.size(), static_cast<std::size_t> (frame));
    }

    // 10·log10 because the input is power, not amplitude.
    double toDb (double power) { return power > 0.0 ? 10.0 * std::log10 (power) : kSilentDb; }

    // Power of one channel's windowed stretch in each octave band, as octaveLevels describes.
    void addBandPower (const std::vector<float>& channel, std::size_t first, std::size_t count, double sampleRate,
                       OctaveLevels& power)
    {
        // Pads to the next power of two with zeros; for example, 2.4 s at 48 kHz (115200 frames)
        // becomes 131072.
        std::size_t size = 1;
        while (size < count)
            size *= 2;
        std::vector<std::complex<double>> data (size);
        double windowPower = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            // Hann weight over the stretch's own length; windowPower sums w² so the scale below
            // undoes the window's loss of energy.
            const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / static_cast<double> (count));
            data[i] = static_cast<double> (channel[first + i]) * w;
            windowPower += w * w;
        }
        tools::transform (data);

        // Both halves of a real signal's spectrum: twice the positive one.
        const double scale = 2.0 / (static_cast<double> (size) * windowPower);
        // Skips DC and Nyquist by taking bins 1 to size/2 − 1. Bin k sits at k·rate/size Hz and
        // counts in a band when it lies in [centre/√2, centre·√2), so the 1 kHz band covers about
        // 707 to 1414 Hz.
        for (std::size_t b = 0; b < kOctaveCentres.size(); ++b)
        {
            const double lo = kOctaveCentres[b] / std::numbers::sqrt2;
            const double hi = kOctaveCentres[b] * std::numbers::sqrt2;
            double sum = 0.0;
            for (std::size_t k = 1; k < size / 2; ++k)
            {
                const double f = static_cast<double> (k) * sampleRate / static_cast<double> (size);
                if (f >= lo && f < hi)
                    sum += std::norm (data[k]);
            }
            // Accumulates rather than assigns, so calling it for both channels sums their power.
            power[b] += sum * scale;
        }
    }

    // Little-endian: the last byte goes in first and ends up highest. The caller must keep at +
    // count within the bytes.
    std::uint32_t little (const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
    {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | bytes[at + static_cast<std::size_t> (i)];
        return value;
    }
} // namespace

phrase::StereoAudio renderNote (double sampleRate, const EngineParams& params, int note, int velocity, double heldSeconds,
                                double seconds, int blockSize)
{
    phrase::StereoAudio audio;
    audio.sampleRate = sampleRate;
    auto engine = prepareEngine (sampleRate, params);
    if (engine == nullptr || blockSize < 1)
        return audio;

    // Note and velocity keep only their low seven bits. The note-off at heldSeconds falls outside
    // the audio when heldSeconds ≥ seconds.
    const auto key = static_cast<std::uint8_t> (note & 0x7F);
    const std::vector<phrase::PhraseEvent> events { { 0.0, { 0x90, key, static_cast<std::uint8_t> (velocity & 0x7F) } },
                                                    { heldSeconds, { 0x80, key, 0 } } };
    // For example, 2.5 s at 44100 Hz gives 110250 frames.
    const auto frames = static_cast<std::size_t> (std::llround (seconds * sampleRate));
    audio.left.assign (frames, 0.0f);
    audio.right.assign (frames, 0.0f);
    phrase::playEvents (*engine, params, events, audio.left.data(), audio.right.data(), frames, blockSize);
    return audio;
}

OctaveLevels octaveLevels (const phrase::StereoAudio& audio, double from, double to)
{
    OctaveLevels levels {};
    const std::size_t first = frameAt (audio, from);
    const std::size_t last = frameAt (audio, to);
    // Needs at least two frames; shorter spans read silent in every band.
    if (last <= first + 1)
    {
        levels.fill (kSilentDb);
        return levels;
    }
    OctaveLevels power {};
    addBandPower (audio.left, first, last - first, audio.sampleRate, power);
    addBandPower (audio.right, first, last - first, audio.sampleRate, power);
    for (std::size_t b = 0; b < levels.size(); ++b)
        levels[b] = toDb (0.5 * power[b]);
    return levels;
}

double rmsDb (const phrase::StereoAudio& audio, double from, double to)
{
    const std::size_t first = frameAt (audio, from);
    const std::size_t last = frameAt (audio, to);
    // An empty or reversed span reads silent.
    if (last <= first)
        return kSilentDb;
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i)
        sum += static_cast<double> (audio.left[i]) * audio.left[i] + static_cast<double> (audio.right[i]) * audio.right[i];
    return toDb (sum / (2.0 * static_cast<double> (last - first)));
}

double peakDb (const phrase::StereoAudio& audio, double from, double to)
{
    const std::size_t first = frameAt (audio, from);
    const std::size_t last = frameAt (audio, to);
    double peak = 0.0;
    for (std::size_t i = first; i < last; ++i)
        peak = std::max ({ peak, std::abs (static_cast<double> (audio.left[i])), std::abs (static_cast<double> (audio.right[i])) });
    // Squaring the peak makes toDb give 20·log10 of the magnitude; no samples leave the peak at 0
    // and read kSilentDb.
    return toDb (peak * peak);
}

bool readWav (const std::string& path, phrase::StereoAudio& audio)
{
    std::ifstream file (path, std::ios::binary);
    // A file that cannot be opened yields no bytes and fails the size check below.
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return false;

    std::uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    // Walks chunks of an 8-byte id-and-size header plus a body. The fmt chunk must come before
    // data, since data is judged by the format values read so far.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint32_t size = little (bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // A chunk that claims more bytes than remain rejects the file.
        if (body + size > bytes.size())
            return false;
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            format = little (bytes, body, 2);
            channels = little (bytes, body + 2, 2);
            rate = little (bytes, body + 4, 4);
            bits = little (bytes, body + 14, 2);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0)
        {
            // Extensible format (0xFFFE) is accepted on bit depth alone.
            const bool isFloat = (format == 3 || format == 0xFFFE) && bits == 32;
            const bool isPcm24 = (format == 1 || format == 0xFFFE) && bits == 24;
            if (channels != 2 || rate == 0 || ! (isFloat || isPcm24))
                return false;
            const std::size_t width = bits / 8;
            // Interleaved frames of two samples; for example, a 600-byte 24-bit body holds 100
            // frames.
            const std::size_t frames = size / (2 * width);
            audio.sampleRate = rate;
            audio.left.resize (frames);
            audio.right.resize (frames);
            for (std::size_t i = 0; i < frames; ++i)
            {
                for (std::size_t c = 0; c < 2; ++c)
                {
                    // For 24-bit samples, shifting left by 8 then arithmetically right by 8
                    // sign-extends, and dividing by 2^23 − 1 scales to about ±1.
                    const std::uint32_t raw = little (bytes, body + (2 * i + c) * width, static_cast<int> (width));
                    float x = 0.0f;
                    if (isFloat)
                        std::memcpy (&x, &raw, 4);
                    else
                        x = static_cast<float> (static_cast<std::int32_t> (raw << 8) >> 8) / 8388607.0f;
                    (c == 0 ? audio.left : audio.right)[i] = x;
                }
            }
            return true;
        }
        // Odd-sized bodies are followed by one pad byte.
        at = body + size + (size & 1u);
    }
    // Reached when no data chunk is found.
    return false;
}
} // namespace velmora::survey
