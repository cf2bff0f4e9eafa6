/*
 * Builds DesignKernelsImpl.h's bisection at this file's compile level and exposes it as
 * kBisectSse2.
 */
#include "DesignKernelsImpl.h"

namespace velmora::simd
{
const BisectKernel kBisectSse2 = &bisectKernelBody;
} // namespace velmora::simd
