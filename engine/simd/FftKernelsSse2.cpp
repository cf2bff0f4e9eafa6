#include "FftKernelsImpl.h"

namespace velmora::simd
{
const FftKernels kFftKernelsSse2 { &transformKernel, &scaleKernel };
} // namespace velmora::simd
