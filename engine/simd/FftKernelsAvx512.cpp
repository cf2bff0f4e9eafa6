#include "FftKernelsImpl.h"

namespace velmora::simd
{
const FftKernels kFftKernelsAvx512 { &transformKernel, &scaleKernel };
} // namespace velmora::simd
