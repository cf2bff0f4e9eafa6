#include "BodyKernels.h"

namespace velmora::simd
{
int splitPosition (int bin) noexcept
{
    // Within a group of eight: bins 0, 1 stay, 2, 3 move to 4, 5, and 4, 5 to 2, 3.
    constexpr int kPositionInGroup[8] { 0, 1, 4, 5, 2, 3, 6, 7 };
    return (bin & ~7) + kPositionInGroup[bin & 7];
}

const BodyKernels& bodyKernels (SimdLevel level) noexcept
{
    return forLevel (level, kBodyKernelsSse2, kBodyKernelsAvx2, kBodyKernelsAvx512);
}
} // namespace velmora::simd
