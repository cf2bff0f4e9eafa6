#pragma once

#include "../SimdLevel.h"

namespace velmora::simd
{
// Bins of a 512-point spectrum in the split layout of the partition kernels: per partition 512
// real parts, then 512 imaginary parts, each group of eight bins stored in the order
// 0, 1, 4, 5, 2, 3, 6, 7 (the order in which the vector units take interleaved complex values apart).
inline constexpr int kSplitSpectrumFloats = 1024;
int splitPosition (int bin) noexcept;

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

    // The accumulation of one partition step for both responses, over the bins firstBin ...
    // endBin - 1 (multiples of 16): for each of those bins, starting from zero and for
    // j = firstPartition ... endPartition - 1 in order (within 1 ... partitionCount - 1),
    // acc += X(j) * H(j), where X(j) is slot
    // (slot + partitionCount - j + 1) mod partitionCount of `delayLine` (interleaved complex, 512
    // per slot) and H(j) partition j of splitA or splitB (split layout). The results are written
    // interleaved to those bins of accA and accB (512 complex each); `work` is scratch of 4 x 512
    // floats.
    void (*accumulatePartitions) (const float* delayLine, int slot, int partitionCount, const float* splitA,
                                  const float* splitB, float* accA, float* accB, float* work, int firstBin,
                                  int endBin, int firstPartition, int endPartition) noexcept;
};

extern const BodyKernels kBodyKernelsSse2;
extern const BodyKernels kBodyKernelsAvx2;
extern const BodyKernels kBodyKernelsAvx512;

// The kernels of a level (the caller makes sure the processor supports it).
const BodyKernels& bodyKernels (SimdLevel level) noexcept;
} // namespace velmora::simd
