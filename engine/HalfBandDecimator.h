#pragma once

#include "SimdLevel.h"

#include <cstdint>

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

    // Whether the history holds only +0. Then +0 in gives +0 out (the sums start from +0) and leaves
    // the history as it is, so processBlock on +0 only moves the position.
    bool holdsOnlyZeros() const noexcept { return zeroRun >= kHalfBandTaps; }

    // Exactly processBlock on 2n samples of +0 while holdsOnlyZeros(), apart from writing the n
    // outputs, which are +0. One call of n moves the position as calls of any counts adding up to n.
    void skipZeros (std::int64_t n) noexcept;

    float taps[kHalfBandTaps] {};
    float history[2 * kHalfBandTaps] {};   // a 63-sample ring stored twice, at p and p + 63
    int position = 0;                      // next write slot, 0 ... 62

private:
    static constexpr int kMaxBlock = 32;

    void push (float x) noexcept;

    // How many of the newest samples pushed were +0, at most kHalfBandTaps: the whole history once
    // it reaches that.
    int zeroRun = kHalfBandTaps;

    // Work space of processBlock: the input taken apart into even and odd samples, and the output.
    alignas (64) float even[kHalfBandTaps / 2 + kMaxBlock + 32] {};
    alignas (64) float odd[kHalfBandTaps / 2 + kMaxBlock + 32] {};
    alignas (64) float result[kMaxBlock + 16] {};
};
} // namespace velmora
