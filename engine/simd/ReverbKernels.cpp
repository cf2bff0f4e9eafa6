/*
 * Maps an instruction-set level to the reverb kernel table built for it.
 */
#include "ReverbKernels.h"

namespace velmora::simd
{
const ReverbKernels& reverbKernels (SimdLevel level) noexcept
{
    return forLevel (level, kReverbKernelsSse2, kReverbKernelsAvx2, kReverbKernelsAvx512);
}
} // namespace velmora::simd
