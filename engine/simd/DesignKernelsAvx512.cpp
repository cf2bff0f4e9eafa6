/*
 * Builds DesignKernelsImpl.h's bisection at this file's compile level and exposes it as
 * kBisectAvx512.
 */
#include "DesignKernelsImpl.h"

namespace velmora::simd
{
const BisectKernel kBisectAvx512 = &bisectKernelBody;
} // namespace velmora::simd
