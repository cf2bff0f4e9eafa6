/*
 * Returns the half-band decimator's kernel for a level, picked by forLevel from the three
 * per-level pointers.
 */
#include "DecimatorKernels.h"

namespace velmora::simd
{
DecimateKernel decimateKernel (SimdLevel level) noexcept
{
    return forLevel (level, kDecimateSse2, kDecimateAvx2, kDecimateAvx512);
}
} // namespace velmora::simd
