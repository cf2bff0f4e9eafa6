/*
 * Returns the loss-pole bisection kernel for a level, picked by forLevel from the three per-level
 * pointers.
 */
#include "DesignKernels.h"

namespace velmora::simd
{
BisectKernel bisectKernel (SimdLevel level) noexcept
{
    return forLevel (level, kBisectSse2, kBisectAvx2, kBisectAvx512);
}
} // namespace velmora::simd
