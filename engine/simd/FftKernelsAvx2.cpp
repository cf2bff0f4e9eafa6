/*
 * Builds FftKernelsImpl.h's kernels at this file's compile level and exposes them as the table
 * kFftKernelsAvx2.
 */
#include "FftKernelsImpl.h"

namespace velmora::simd
{
const FftKernels kFftKernelsAvx2 { &transformKernel, &transformFromKernel, &scaleKernel };
} // namespace velmora::simd
