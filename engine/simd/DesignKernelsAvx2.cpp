/*
 * Builds DesignKernelsImpl.h's bisection at this file's compile level and exposes it as
 * kBisectAvx2.
 */
#include "DesignKernelsImpl.h"

namespace velmora::simd
{
const BisectKernel kBisectAvx2 = &bisectKernelBody;
} // namespace velmora::simd
