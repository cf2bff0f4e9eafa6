/*
 * Builds BodyKernelsImpl.h's kernels at this file's compile level and exposes them as the table
 * kBodyKernelsAvx512.
 */
#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsAvx512 { &convolveHeadsKernel, &storeSpectrumKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
