#pragma once

#include "AlignedBuffer.h"
#include "Fft.h"
#include "SimdLevel.h"
#include "VectorFft.h"

#include <complex>
#include <cstdint>
#include <utility>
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
    static_assert ((kBlockSize & (kBlockSize - 1)) == 0, "positions wrap with a mask");

    // Sets up everything from the two responses (they may differ in length) and clears the
    // signal state. Allocates; runs before any processing.
    void prepare (const std::vector<float>& irA, const std::vector<float>& irB);

    // One sample in, one sample of each output. Only after prepare.
    void process (float input, float& outA, float& outB) noexcept;

    // The block step, run by process when a 256-sample block is complete. Its three stages
    // (transform of the newest block pair, accumulation over the partitions, inverse transform
    // into a tail) are kept apart so that the work can be spread over a block.
    void processPartition() noexcept;

    // Exactly process() for each of n consecutive samples, computed a run at a time with the vector
    // kernels of `level`: the heads of a run together, the partition accumulation across bins. When
    // the last sample completes a 256-sample block, only the first part of the block step runs; the
    // rest waits for the next call (which runs it before its first sample) or for
    // completePendingStep, so that two calls share the step.
    void processBlock (const float* input, float* outA, float* outB, int n, SimdLevel level) noexcept;

    // Runs the rest of a block step that processBlock left waiting, if any: afterwards the state is
    // exactly what process() leaves. Needed before process(), or before the state is read.
    void completePendingStep (SimdLevel level) noexcept;

    // Returns the signal state to silence; the heads, partition spectra and partition count stay.
    void reset() noexcept;

    // Whether every signal value (history, blocks, delay line, tails) is +0 and no block step waits.
    // Then +0 in gives +0 out and changes no value: processBlock on +0 only moves the positions.
    bool holdsOnlyZeros() const noexcept
    {
        return zeroInputRun >= kTransformSize && nonZeroSlots == 0 && tailsAreZero && ! stepPending;
    }

    // Exactly processBlock on n samples of +0 while holdsOnlyZeros(), apart from writing the
    // outputs, which are +0. One call of n moves the positions as calls of any counts adding up to n.
    void skipZeros (std::int64_t n) noexcept;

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
    // The input spectra of the last partitionCount blocks, one per slot, in the chunked split layout
    // (simd::slotChunkPosition): 1024 floats per slot.
    AlignedFloats spectrumDelayLine;
    std::vector<std::complex<float>> accumulator;

private:
    // Longest run of samples the head kernel takes at once.
    static constexpr int kMaxRun = 32;

    // Bins the first part of a block step accumulates.
    static constexpr int kFirstPartBins = 288;

    void beginPartitionStep (SimdLevel level) noexcept;
    void accumulateBins (SimdLevel level, int firstBin, int endBin) noexcept;
    void transformNewestBlock() noexcept;
    void transformNewestBlock (SimdLevel level) noexcept;
    void fillBlockPair() noexcept;
    void clearSlot (int s) noexcept;
    void accumulatePartitions (const std::vector<std::complex<float>>& partitionSpectra, int firstPartition, int endPartition) noexcept;
    void finishTail (std::vector<float>& tail) noexcept;
    void finishTail (const std::complex<float>* spectrum, std::vector<float>& tail, SimdLevel level) noexcept;

    // The 512-point transform again, for the vector kernels.
    VectorFft vectorFft;

    // The partition spectra of both responses again, in the chunked split layout the accumulation
    // streams through (simd::responseChunkPosition).
    AlignedFloats chunkedResponses;

    // The newest block pair (on the reference path then its spectrum, before it goes into the delay
    // line), and the output of the vector transforms.
    alignas (64) std::complex<float> blockPair[kTransformSize] {};
    alignas (64) std::complex<float> transformOut[kTransformSize] {};

    bool stepPending = false; // the second part of the last block step has not run yet

    // What is known to be +0, so that the block form can skip work whose result is known. The
    // transforms keep +0 input at +0 in every butterfly (u + t and u - t with u = +0 and t a zero are
    // +0), so the spectrum of a block pair of +0 is +0 and so is the tail of an accumulator of +0;
    // a partition whose input spectrum is zero adds a zero product to a sum that started from +0,
    // which changes no bit of it.
    void noteNewestSpectrum (bool zero) noexcept;
    int zeroInputRun = kTransformSize;        // newest inputs that were +0, at most 512
    std::vector<unsigned char> slotIsZero;    // per delay-line slot: it holds only +0
    int nonZeroSlots = 0;                     // slots that may hold something else
    bool tailsAreZero = true;                 // tailA and tailB hold only +0
    int stepFirstPartition = 1, stepEndPartition = 1; // the partitions the pending step accumulates
    bool downwards = false;                             // the last step takes its bins from the highest down
    std::pair<int, int> secondPart { kFirstPartBins, kTransformSize }; // the bins the pending step accumulates

    // Work space of processBlock: the history window of a run, the heads' outputs and both
    // responses' accumulators (the block form leaves `accumulator`, the sample form's, at +0).
    alignas (64) float window[kBlockSize + 64] {};
    alignas (64) float headOutA[kMaxRun + 16] {};
    alignas (64) float headOutB[kMaxRun + 16] {};
    alignas (64) std::complex<float> accumulatorA[kTransformSize] {};
    alignas (64) std::complex<float> accumulatorB[kTransformSize] {};
};
} // namespace velmora
