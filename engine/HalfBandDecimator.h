#pragma once

#include "SimdLevel.h"

namespace velmora
{
inline constexpr int kHalfBandTaps = 63;

// Fills a 63-tap half-band lowpass (Kaiser window, beta 8) normalised to unit gain at 0 Hz:
// the cut-off lies at a quarter of the rate it runs at.
void designHalfBand (float taps[kHalfBandTaps]) noexcept;

// 2:1 decimator from the internal rate to the host rate.
class HalfBandDecimator
{
public:
    HalfBandDecimator() noexcept;

    // Takes two consecutive internal-rate samples and returns one host-rate sample.
    float process (float first, float second) noexcept;

    // Exactly process() on the pairs (in[2i], in[2i + 1]) for i = 0 ... n - 1 (n at most 32), giving
    // out[i], with the vector kernel of `level`.
    void processBlock (const float* in, float* out, int n, SimdLevel level) noexcept;

    // Clears the history and the position; the taps stay.
    void reset() noexcept;

    float taps[kHalfBandTaps] {};
    float history[2 * kHalfBandTaps] {};   // a 63-sample ring stored twice, at p and p + 63
    int position = 0;                      // next write slot, 0 ... 62

private:
    static constexpr int kMaxBlock = 32;

    void push (float x) noexcept;

    // Work space of processBlock: the input taken apart into even and odd samples, and the output.
    alignas (64) float even[kHalfBandTaps / 2 + kMaxBlock + 32] {};
    alignas (64) float odd[kHalfBandTaps / 2 + kMaxBlock + 32] {};
    alignas (64) float result[kMaxBlock + 16] {};
};
} // namespace velmora
