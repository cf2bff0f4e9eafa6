#pragma once

#include "Fft.h"

#include <complex>
#include <vector>

namespace velmora
{
// Convolves one input with two impulse responses at once, with no latency: the first 256 taps
// of each response run as a direct-form filter on every sample, the rest in the frequency
// domain in partitions of 256 taps, once per 256 input samples with 512-point transforms
// (uniformly partitioned overlap-save with a spectrum delay line).
class BodyConvolver
{
public:
    static constexpr int kBlockSize = 256;
    static constexpr int kTransformSize = 2 * kBlockSize;

    // Sets up everything from the two responses (they may differ in length) and clears the
    // signal state. Allocates; runs before any processing.
    void prepare (const std::vector<float>& irA, const std::vector<float>& irB);

    // One sample in, one sample of each output. Only after prepare.
    void process (float input, float& outA, float& outB) noexcept;

    // The block step, run by process when a 256-sample block is complete. Its three stages
    // (transform of the newest block pair, accumulation over the partitions, inverse transform
    // into a tail) are kept apart so that the work can be spread over a block.
    void processPartition() noexcept;

    // Returns the signal state to silence; the heads, partition spectra and partition count stay.
    void reset() noexcept;

    Fft fft;
    int partitionCount = 1;
    int blockPosition = 0;
    int headIndex = 0;
    int slot = 0;
    std::vector<float> headA, headB;
    std::vector<float> tailA, tailB;
    std::vector<float> history;
    std::vector<float> block;
    std::vector<float> previousBlock;
    std::vector<std::complex<float>> partitionSpectraA, partitionSpectraB;
    std::vector<std::complex<float>> spectrumDelayLine;
    std::vector<std::complex<float>> accumulator;

private:
    void transformNewestBlock() noexcept;
    void accumulatePartitions (const std::vector<std::complex<float>>& partitionSpectra, int firstPartition, int endPartition) noexcept;
    void finishTail (std::vector<float>& tail) noexcept;
};
} // namespace velmora
