// The string stage on SSE2 (four lanes).

#include "IsaSse2.h"
#include "StringKernel.h"

namespace velmora::simd
{
void runStringsSse2 (StringLanes& lanes, const StringCall& call) noexcept
{
    StringKernel<sse2::Isa>::run (lanes, call);
}
} // namespace velmora::simd
