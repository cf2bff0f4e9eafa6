/*
 * Builds DecimatorKernelsImpl.h's kernel at this file's compile level and exposes it as
 * kDecimateAvx512.
 */
#include "DecimatorKernelsImpl.h"

namespace velmora::simd
{
const DecimateKernel kDecimateAvx512 = &decimateKernelBody;
} // namespace velmora::simd
