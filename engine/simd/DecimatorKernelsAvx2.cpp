/*
 * Builds DecimatorKernelsImpl.h's kernel at this file's compile level and exposes it as
 * kDecimateAvx2.
 */
#include "DecimatorKernelsImpl.h"

namespace velmora::simd
{
const DecimateKernel kDecimateAvx2 = &decimateKernelBody;
} // namespace velmora::simd
