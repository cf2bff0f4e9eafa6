/*
 * Returns the body convolver's kernel table for a level, picked by forLevel from the three
 * per-level tables.
 */
#include "BodyKernels.h"

namespace velmora::simd
{
const BodyKernels& bodyKernels (SimdLevel level) noexcept
{
    return forLevel (level, kBodyKernelsSse2, kBodyKernelsAvx2, kBodyKernelsAvx512);
}
} // namespace velmora::simd
