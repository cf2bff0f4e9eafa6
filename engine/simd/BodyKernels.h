#pragma once

#include "../SimdLevel.h"

namespace velmora::simd
{
// The spectra the partition step multiplies are kept in chunks of 16 bins: chunk c of every
// delay-line slot side by side, and chunk c of every partition of both responses side by side, so
// that the accumulation of a chunk over all partitions reads two contiguous runs of memory. Real
// parts are kept apart from imaginary parts, the bins of a chunk in their natural order.
inline constexpr int kChunkBins = 16;
inline constexpr int kSpectrumBins = 512;
inline constexpr int kChunks = kSpectrumBins / kChunkBins;
// Floats of one chunk of one delay-line slot: 16 real parts, then 16 imaginary parts.
inline constexpr int kSlotChunkFloats = 2 * kChunkBins;
// Floats of one chunk of one partition: real and imaginary parts of the first response, then of the second.
inline constexpr int kResponseChunkFloats = 4 * kChunkBins;

// Where the real part of `bin` of a delay-line slot is kept (the imaginary part follows 16 floats later).
inline int slotChunkPosition (int bin, int slot, int slots) noexcept
{
    return ((bin / kChunkBins) * slots + slot) * kSlotChunkFloats + bin % kChunkBins;
}

// Where the real part of `bin` of a partition of the first response is kept (then its imaginary part,
// and those of the second response, each 16 floats further).
inline int responseChunkPosition (int bin, int partition, int partitions) noexcept
{
    return ((bin / kChunkBins) * partitions + partition) * kResponseChunkFloats + bin % kChunkBins;
}

// The vector kernels of the body convolver, one set per instruction-set level. Each computes
// exactly what the convolver's scalar code computes: the same operations, in the same order, for
// every output value.
struct BodyKernels
{
    // Two 256-tap direct-form filters over n (1 to 32) consecutive outputs that share one input:
    // outA[i] = sum over j = 0 ... 255 of headA[j] * window[255 + i - j], summed from j = 0 up,
    // and outB likewise. `window` holds 255 + n inputs, oldest first, and readable zeros up to
    // 255 + 48; outA and outB have room for 48 values (the ones past n are scratch).
    void (*convolveHeads) (const float* window, const float* headA, const float* headB, float* outA, float* outB, int n) noexcept;

    // Copies a spectrum of 512 interleaved complex values into slot `slot` of the chunked delay line
    // of `slots` slots.
    void (*storeSpectrum) (const float* spectrum, float* delayLine, int slot, int slots) noexcept;

    // The accumulation of one partition step for both responses, over the bins firstBin ...
    // endBin - 1 (multiples of 16): for each of those bins, starting from zero and for
    // j = firstPartition ... endPartition - 1 in order (within 1 ... partitionCount - 1),
    // acc += X(j) * H(j), where X(j) is slot (slot + partitionCount - j + 1) mod partitionCount of
    // the chunked `delayLine` and H(j) partition j of the chunked `responses`. The results are
    // written interleaved to those bins of accA and accB (512 complex each). The bins are taken from
    // the lowest up, or `downwards` from the highest: the order changes no value, only which memory
    // is read first.
    void (*accumulatePartitions) (const float* delayLine, int slot, int partitionCount, const float* responses, float* accA,
                                  float* accB, int firstBin, int endBin, int firstPartition, int endPartition, bool downwards) noexcept;
};

extern const BodyKernels kBodyKernelsSse2;
extern const BodyKernels kBodyKernelsAvx2;
extern const BodyKernels kBodyKernelsAvx512;

// The kernels of a level (the caller makes sure the processor supports it).
const BodyKernels& bodyKernels (SimdLevel level) noexcept;
} // namespace velmora::simd
