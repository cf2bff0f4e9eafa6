/*
 * Builds BodyKernelsImpl.h's kernels at this file's compile level and exposes them as the table
 * kBodyKernelsSse2.
 */
#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsSse2 { &convolveHeadsKernel, &storeSpectrumKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
