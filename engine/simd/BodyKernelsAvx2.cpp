#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsAvx2 { &convolveHeadsKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
