#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsSse2 { &convolveHeadsKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
