// The string stage on AVX-512 (sixteen lanes); compiled with -mavx512f.

#include "IsaAvx512.h"
#include "StringKernel.h"

namespace velmora::simd
{
void runStringsAvx512 (StringLanes& lanes, const StringCall& call) noexcept
{
    StringKernel<avx512::Isa>::run (lanes, call);
}
} // namespace velmora::simd
