/*
 * Builds BodyKernelsImpl.h's kernels at this file's compile level and exposes them as the table
 * kBodyKernelsAvx2.
 */
#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsAvx2 { &convolveHeadsKernel, &storeSpectrumKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
