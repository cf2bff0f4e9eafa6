// The string stage on AVX2 (eight lanes); compiled with -mavx2.

#include "IsaAvx2.h"
#include "StringKernel.h"

namespace velmora::simd
{
void runStringsAvx2 (StringLanes& lanes, const StringCall& call) noexcept
{
    StringKernel<avx2::Isa>::run (lanes, call);
}
} // namespace velmora::simd
