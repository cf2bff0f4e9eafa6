/*
 * Builds DecimatorKernelsImpl.h's kernel at this file's compile level and exposes it as
 * kDecimateSse2.
 */
#include "DecimatorKernelsImpl.h"

namespace velmora::simd
{
const DecimateKernel kDecimateSse2 = &decimateKernelBody;
} // namespace velmora::simd
