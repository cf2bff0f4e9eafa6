/*
 * Publishes the SSE2 level's table of transform and scale kernels.
 */
#include "FftKernelsImpl.h"

namespace velmora::simd
{
const FftKernels kFftKernelsSse2 { &transformKernel, &transformFromKernel, &scaleKernel };
} // namespace velmora::simd
