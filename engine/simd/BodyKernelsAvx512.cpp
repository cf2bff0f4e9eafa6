#include "BodyKernelsImpl.h"

namespace velmora::simd
{
const BodyKernels kBodyKernelsAvx512 { &convolveHeadsKernel, &accumulatePartitionsKernel };
} // namespace velmora::simd
