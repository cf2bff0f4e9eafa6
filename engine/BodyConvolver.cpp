#include "BodyConvolver.h"

#include "DoubledRing.h"
#include "ZeroRuns.h"
#include "simd/BodyKernels.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{
namespace
{
    void copyHead (const std::vector<float>& ir, std::vector<float>& head)
    {
        head.assign (BodyConvolver::kBlockSize, 0.0f);
        const std::size_t taps = std::min<std::size_t> (ir.size(), BodyConvolver::kBlockSize);
        std::copy_n (ir.begin(), taps, head.begin());
    }

    // Partition k (k >= 1) holds taps 256k ... 256k + 255, zero-padded to 512 and transformed;
    // partition 0 stays zero because its taps are the direct-form head.
    void buildPartitionSpectra (const Fft& fft, const std::vector<float>& ir, int partitionCount,
                                std::vector<std::complex<float>>& spectra)
    {
        constexpr std::size_t block = BodyConvolver::kBlockSize;
        constexpr std::size_t transform = BodyConvolver::kTransformSize;
        spectra.assign (static_cast<std::size_t> (partitionCount) * transform, {});
        for (std::size_t k = 1; k < static_cast<std::size_t> (partitionCount); ++k)
        {
            std::complex<float>* slotData = spectra.data() + k * transform;
            for (std::size_t n = 0; n < block; ++n)
            {
                const std::size_t tap = block * k + n;
                if (tap < ir.size())
                    slotData[n] = { ir[tap], 0.0f };
            }
            fft.forward (slotData);
        }
    }

    void buildChunkedResponses (const std::vector<std::complex<float>>& spectraA, const std::vector<std::complex<float>>& spectraB,
                                int partitionCount, AlignedFloats& chunked)
    {
        constexpr int bins = BodyConvolver::kTransformSize;
        chunked.assign (static_cast<std::size_t> (partitionCount) * 2 * 2 * bins);
        float* out = chunked.data();
        for (int k = 0; k < partitionCount; ++k)
        {
            for (int bin = 0; bin < bins; ++bin)
            {
                const auto at = static_cast<std::size_t> (k * bins + bin);
                const int position = simd::responseChunkPosition (bin, k, partitionCount);
                out[position] = spectraA[at].real();
                out[position + simd::kChunkBins] = spectraA[at].imag();
                out[position + 2 * simd::kChunkBins] = spectraB[at].real();
                out[position + 3 * simd::kChunkBins] = spectraB[at].imag();
            }
        }
    }
} // namespace

void BodyConvolver::prepare (const std::vector<float>& irA, const std::vector<float>& irB)
{
    fft.init (kTransformSize);
    vectorFft.prepare (fft);

    const std::size_t longest = std::max (irA.size(), irB.size());
    partitionCount = std::max (1, static_cast<int> ((longest + kBlockSize - 1) / kBlockSize));

    copyHead (irA, headA);
    copyHead (irB, headB);
    buildPartitionSpectra (fft, irA, partitionCount, partitionSpectraA);
    buildPartitionSpectra (fft, irB, partitionCount, partitionSpectraB);
    buildChunkedResponses (partitionSpectraA, partitionSpectraB, partitionCount, chunkedResponses);

    spectrumDelayLine.assign (static_cast<std::size_t> (partitionCount) * 2 * kTransformSize);
    accumulator.assign (kTransformSize, {});
    history.assign (2 * kBlockSize, 0.0f);
    tailA.assign (kBlockSize, 0.0f);
    tailB.assign (kBlockSize, 0.0f);
    block.assign (kBlockSize, 0.0f);
    previousBlock.assign (kBlockSize, 0.0f);
    slotIsZero.assign (static_cast<std::size_t> (partitionCount), 1);
    reset();
}

void BodyConvolver::process (float input, float& outA, float& outB) noexcept
{
    float* h = history.data();
    h[headIndex + kBlockSize] = input;
    h[headIndex] = input;

    // history[newest - j] is the input of j samples ago.
    const float* newest = h + headIndex + kBlockSize;
    const float* a = headA.data();
    const float* b = headB.data();
    float yA = 0.0f;
    float yB = 0.0f;
    for (int j = 0; j < kBlockSize; ++j)
    {
        const float x = newest[-j];
        yA += a[j] * x;
        yB += b[j] * x;
    }

    headIndex = (headIndex + 1) % kBlockSize;

    outA = yA + tailA[static_cast<std::size_t> (blockPosition)];
    outB = yB + tailB[static_cast<std::size_t> (blockPosition)];

    block[static_cast<std::size_t> (blockPosition)] = input;
    zeroInputRun = isPositiveZero (input) ? std::min (zeroInputRun + 1, kTransformSize) : 0;
    if (++blockPosition == kBlockSize)
    {
        blockPosition = 0;
        processPartition();
    }
}

void BodyConvolver::processBlock (const float* input, float* outA, float* outB, int n, SimdLevel level) noexcept
{
    completePendingStep (level);

    const simd::BodyKernels& kernels = simd::bodyKernels (level);
    for (int done = 0; done < n;)
    {
        // A run ends at the end of the 256-sample block at the latest.
        const int run = std::min ({ n - done, kBlockSize - blockPosition, kMaxRun });

        if (zeroInputRun >= kBlockSize - 1 && allPositiveZero (input + done, run))
        {
            // Every input the heads reach is +0: so is every sum.
            std::fill_n (headOutA, run, 0.0f);
            std::fill_n (headOutB, run, 0.0f);
        }
        else
        {
            // The 255 inputs before the run, oldest first, then the run's own.
            std::copy_n (history.data() + headIndex + 1, kBlockSize - 1, window);
            std::copy_n (input + done, run, window + kBlockSize - 1);
            kernels.convolveHeads (window, headA.data(), headB.data(), headOutA, headOutB, run);
        }
        zeroInputRun = extendZeroRun (zeroInputRun, input + done, run, kTransformSize);

        // The run's inputs into both copies of the history ring (up to its wrap, then from its start)
        // and into the block, all before any output is written.
        const float* x = input + done;
        headIndex = writeDoubled (history.data(), kBlockSize, headIndex, x, run);
        std::copy_n (x, run, block.data() + blockPosition);
        const float* tailOfA = tailA.data() + blockPosition;
        const float* tailOfB = tailB.data() + blockPosition;
        for (int i = 0; i < run; ++i)
        {
            outA[done + i] = headOutA[i] + tailOfA[i];
            outB[done + i] = headOutB[i] + tailOfB[i];
        }
        blockPosition += run;
        done += run;

        if (blockPosition == kBlockSize)
        {
            blockPosition = 0;
            beginPartitionStep (level);
            // The tails are first needed by the next sample: when the call ends here, the rest of
            // the step waits for the next call, so that the two calls share it.
            if (done < n)
                completePendingStep (level);
        }
    }
}

void BodyConvolver::completePendingStep (SimdLevel level) noexcept
{
    if (! stepPending)
        return;
    stepPending = false;
    accumulateBins (level, secondPart.first, secondPart.second);
    finishTail (accumulatorA, tailA, level);
    finishTail (accumulatorB, tailB, level);
    tailsAreZero = false;
}

// The first part of the block step: the transform of the newest block pair and the accumulation of
// a little more than half of the bins (the second part also runs both inverse transforms).
void BodyConvolver::beginPartitionStep (SimdLevel level) noexcept
{
    if (zeroInputRun >= kTransformSize)
    {
        // The newest block pair is +0 (and so previousBlock = block changes nothing): its spectrum is +0.
        slot = (slot + 1) % partitionCount;
        if (! slotIsZero[static_cast<std::size_t> (slot)])
            clearSlot (slot);
        noteNewestSpectrum (true);
    }
    else
    {
        transformNewestBlock (level);
        noteNewestSpectrum (false);
    }

    // Only the partitions from the first to the last whose input spectrum may not be zero.
    const auto inputIsZero = [this] (int j)
    { return slotIsZero[static_cast<std::size_t> ((slot + partitionCount - j + 1) % partitionCount)] != 0; };
    stepFirstPartition = 1;
    stepEndPartition = nonZeroSlots == 0 ? 1 : partitionCount;
    while (stepFirstPartition < stepEndPartition && inputIsZero (stepFirstPartition))
        ++stepFirstPartition;
    while (stepEndPartition > stepFirstPartition && inputIsZero (stepEndPartition - 1))
        --stepEndPartition;

    if (stepFirstPartition == stepEndPartition)
    {
        // No product to add: both accumulators stay +0, and so do their inverse transforms.
        if (! tailsAreZero)
        {
            std::fill (tailA.begin(), tailA.end(), 0.0f);
            std::fill (tailB.begin(), tailB.end(), 0.0f);
            tailsAreZero = true;
        }
        return;
    }
    // Every other step takes the bins from the highest down: what the last step read last is then
    // read first, while it is still in the cache.
    downwards = ! downwards;
    if (downwards)
    {
        accumulateBins (level, kTransformSize - kFirstPartBins, kTransformSize);
        secondPart = { 0, kTransformSize - kFirstPartBins };
    }
    else
    {
        accumulateBins (level, 0, kFirstPartBins);
        secondPart = { kFirstPartBins, kTransformSize };
    }
    stepPending = true;
}

void BodyConvolver::noteNewestSpectrum (bool zero) noexcept
{
    unsigned char& flag = slotIsZero[static_cast<std::size_t> (slot)];
    if ((flag != 0) != zero)
    {
        flag = zero ? 1 : 0;
        nonZeroSlots += zero ? -1 : 1;
    }
}

void BodyConvolver::skipZeros (std::int64_t n) noexcept
{
    // The head ring and the block are kBlockSize long; each block completed moves to the next slot.
    headIndex = static_cast<int> ((headIndex + n) & (kBlockSize - 1));
    const std::int64_t position = blockPosition + n;
    blockPosition = static_cast<int> (position % kBlockSize);
    slot = static_cast<int> ((slot + position / kBlockSize) % partitionCount);
}

void BodyConvolver::accumulateBins (SimdLevel level, int firstBin, int endBin) noexcept
{
    simd::bodyKernels (level).accumulatePartitions (spectrumDelayLine.data(), slot, partitionCount, chunkedResponses.data(),
                                                    reinterpret_cast<float*> (accumulatorA),
                                                    reinterpret_cast<float*> (accumulatorB), firstBin, endBin,
                                                    stepFirstPartition, stepEndPartition, downwards);
}

void BodyConvolver::processPartition() noexcept
{
    transformNewestBlock();
    noteNewestSpectrum (zeroInputRun >= kTransformSize);
    tailsAreZero = nonZeroSlots == 0;

    accumulatePartitions (partitionSpectraA, 1, partitionCount);
    finishTail (tailA);

    accumulatePartitions (partitionSpectraB, 1, partitionCount);
    finishTail (tailB);
}

// Moves to the next slot of the delay line and puts the spectrum of the newest block pair there.
void BodyConvolver::transformNewestBlock() noexcept
{
    fillBlockPair();
    fft.forward (blockPair);
    for (int bin = 0; bin < kTransformSize; ++bin)
    {
        const int position = simd::slotChunkPosition (bin, slot, partitionCount);
        spectrumDelayLine.data()[position] = blockPair[bin].real();
        spectrumDelayLine.data()[position + simd::kChunkBins] = blockPair[bin].imag();
    }
}

void BodyConvolver::transformNewestBlock (SimdLevel level) noexcept
{
    fillBlockPair();
    vectorFft.forward (blockPair, transformOut, level);
    simd::bodyKernels (level).storeSpectrum (reinterpret_cast<const float*> (transformOut), spectrumDelayLine.data(), slot,
                                             partitionCount);
}

// Moves to the next slot and takes the newest block pair, still to be transformed.
void BodyConvolver::fillBlockPair() noexcept
{
    slot = (slot + 1) % partitionCount;
    for (int n = 0; n < kBlockSize; ++n)
    {
        blockPair[n] = { previousBlock[static_cast<std::size_t> (n)], 0.0f };
        blockPair[n + kBlockSize] = { block[static_cast<std::size_t> (n)], 0.0f };
    }
    std::copy (block.begin(), block.end(), previousBlock.begin());
}

void BodyConvolver::clearSlot (int s) noexcept
{
    for (int chunk = 0; chunk < simd::kChunks; ++chunk)
        std::fill_n (spectrumDelayLine.data() + static_cast<std::size_t> (chunk * partitionCount + s) * simd::kSlotChunkFloats,
                     simd::kSlotChunkFloats, 0.0f);
}

// Adds partitions [firstPartition, endPartition) into the accumulator, which starts cleared. Partition j meets the
// input spectrum of j - 1 blocks ago, so partition 1 meets the spectrum just computed.
void BodyConvolver::accumulatePartitions (const std::vector<std::complex<float>>& partitionSpectra,
                                          int firstPartition, int endPartition) noexcept
{
    const int p = partitionCount;
    std::complex<float>* acc = accumulator.data();
    for (int j = firstPartition; j < endPartition; ++j)
    {
        const int inputSlot = (slot + p - j + 1) % p;
        const std::complex<float>* h = partitionSpectra.data() + static_cast<std::size_t> (j) * kTransformSize;
        // The input spectrum a chunk at a time, in the order the delay line keeps it.
        for (int chunk = 0; chunk < simd::kChunks; ++chunk)
        {
            const float* x = spectrumDelayLine.data() + static_cast<std::size_t> (chunk * p + inputSlot) * simd::kSlotChunkFloats;
            for (int lane = 0; lane < simd::kChunkBins; ++lane)
            {
                const int bin = chunk * simd::kChunkBins + lane;
                const std::complex<float> product = multiplyComplex ({ x[lane], x[lane + simd::kChunkBins] }, h[bin]);
                acc[bin] = { acc[bin].real() + product.real(), acc[bin].imag() + product.imag() };
            }
        }
    }
}

// The last 256 outputs of the 512-point circular convolution are the valid linear ones; they
// are played during the next block. Leaves the accumulator cleared for the next response.
void BodyConvolver::finishTail (std::vector<float>& tail) noexcept
{
    fft.inverse (accumulator.data());
    for (int n = 0; n < kBlockSize; ++n)
        tail[static_cast<std::size_t> (n)] = accumulator[static_cast<std::size_t> (n + kBlockSize)].real();
    std::fill (accumulator.begin(), accumulator.end(), std::complex<float> {});
}

// The same from the vector transform, which leaves the spectrum as it is; only the values kept are scaled.
void BodyConvolver::finishTail (const std::complex<float>* spectrum, std::vector<float>& tail, SimdLevel level) noexcept
{
    vectorFft.inverseUnscaled (spectrum, transformOut, level);
    const float scale = 1.0f / static_cast<float> (kTransformSize);
    for (int n = 0; n < kBlockSize; ++n)
        tail[static_cast<std::size_t> (n)] = transformOut[n + kBlockSize].real() * scale;
}

void BodyConvolver::reset() noexcept
{
    stepPending = false;
    downwards = false;
    std::fill_n (spectrumDelayLine.data(), spectrumDelayLine.size(), 0.0f);
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (block.begin(), block.end(), 0.0f);
    std::fill (previousBlock.begin(), previousBlock.end(), 0.0f);
    std::fill (tailA.begin(), tailA.end(), 0.0f);
    std::fill (tailB.begin(), tailB.end(), 0.0f);
    std::fill (accumulator.begin(), accumulator.end(), std::complex<float> {});
    blockPosition = 0;
    headIndex = 0;
    slot = 0;
    zeroInputRun = kTransformSize;
    std::fill (slotIsZero.begin(), slotIsZero.end(), 1);
    nonZeroSlots = 0;
    tailsAreZero = true;
}
} // namespace velmora
