#include "FftKernelsImpl.h"

namespace velmora::simd
{
const FftKernels kFftKernelsAvx2 { &transformKernel, &scaleKernel };
} // namespace velmora::simd
