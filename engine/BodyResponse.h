#pragma once

#include <array>
#include <complex>
#include <vector>

namespace velmora
{
inline constexpr int kBodyBandCount = 22;

// Centres of the bands in which the body is measured and shaped, Hz.
inline constexpr std::array<float, kBodyBandCount> kBodyBandCentres {
    100.0f, 126.0f, 158.7f, 200.0f, 252.0f, 317.5f, 400.0f, 504.0f, 635.0f, 800.0f, 1008.0f,
    1270.0f, 1600.0f, 2016.0f, 2540.0f, 3200.0f, 4032.0f, 5080.0f, 6400.0f, 8063.0f, 10159.0f, 12800.0f
};

// The body curve at each band centre, dB.
inline constexpr std::array<float, kBodyBandCount> kBodyCurveDb {
    -8.23f, -8.23f, -8.23f, 3.42f, 2.34f, 12.01f, 1.04f, 3.41f, -2.88f, -1.51f, -6.41f,
    -9.11f, -7.04f, -2.32f, -3.85f, -7.10f, -3.09f, 6.97f, 6.59f, 15.77f, 15.77f, 15.77f
};

// Share of the unfiltered direct sound in LL, LR, RL and RR.
inline constexpr std::array<float, 4> kDirectSoundWeights { 0.75f, 0.25f, 0.25f, 0.75f };

// The true-stereo body: left string signal to left (LL) and right (LR) output, right string
// signal to left (RL) and right (RR) output.
struct BodyResponses
{
    std::vector<float> LL, LR, RL, RR;
};

// The four body responses for a host rate, each max(trunc(0.4 rate), 4096) samples long. They are
// synthesised at 48 kHz and carried to any other rate by a minimum-phase lowpass: above 48 kHz one
// flat to 21 kHz with nothing above 27 kHz, below it one flat to 0.475 of the rate with nothing
// above 0.525 of it, so that the body sounds the same at every rate up to what the rate can hold.
// Deterministic: the same rate always gives the same responses. A rate that is not a positive, finite number gives four empty responses. Allocates
// freely; preparation only.
BodyResponses buildBodyResponses (double sampleRate);

// Filters ir in place by the minimum-phase filter whose magnitude in dB is, at each frequency,
// the log-frequency interpolation on kBodyBandCentres of (kBodyCurveDb when withBodyCurve)
// plus (bandDb when given). The length of ir does not change.
void shapeBodyResponse (std::vector<float>& ir, double sampleRate, const float* bandDb, bool withBodyCurve);

class Fft;

// Replaces a spectrum that holds the natural logarithm of a magnitude (real, mirrored about the
// middle bin) by the minimum-phase frequency response with that magnitude, through the real
// cepstrum. The size is a power of two and fft is prepared for it.
void makeMinimumPhase (std::vector<std::complex<float>>& spectrum, const Fft& fft);

// The band analysis of the body synthesis: the mean power of ir's spectrum in each band
// (centre / 1.12 to centre x 1.12), in dB; -200 dB for a band with no bins.
std::array<double, kBodyBandCount> measureBodyBands (const std::vector<float>& ir, double sampleRate);

// The flattening curve for measured band levels: the median level minus each band's level.
// Bands whose centre lies at or above half the sample rate cannot be measured; they take no
// part in the median and hold the correction of the highest band below them.
std::array<float, kBodyBandCount> bodyFlatteningCurve (const std::array<double, kBodyBandCount>& levels, double sampleRate);
} // namespace velmora
