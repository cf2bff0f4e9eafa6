/*
 * Returns the transform's kernel table for a level, picked by forLevel from the three per-level
 * tables.
 */
#include "FftKernels.h"

namespace velmora::simd
{
const FftKernels& fftKernels (SimdLevel level) noexcept
{
    return forLevel (level, kFftKernelsSse2, kFftKernelsAvx2, kFftKernelsAvx512);
}
} // namespace velmora::simd
