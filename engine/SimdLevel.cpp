/*
 * Chooses the instruction-set level for the vector kernels. The processor is probed once, on the
 * first call, through the compiler's CPU-feature builtins, and any requested level is capped at
 * that result. Off x86 the level is always Sse2.
 */
#include "SimdLevel.h"

namespace velmora
{
namespace
{
    SimdLevel detectSimdLevel() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        // Avx512 needs all four feature sets; if any is missing, the level falls to Avx2 or Sse2.
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
            && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw"))
            return SimdLevel::Avx512;
        if (__builtin_cpu_supports ("avx2"))
            return SimdLevel::Avx2;
#endif
        return SimdLevel::Sse2;
    }
} // namespace

SimdLevel supportedSimdLevel() noexcept
{
    static const SimdLevel level = detectSimdLevel();
    return level;
}

SimdLevel usableSimdLevel (SimdLevel level) noexcept
{
    const SimdLevel best = supportedSimdLevel();
    // This relies on the enum's rising order: Avx512 requested on an Avx2 processor gives Avx2.
    return static_cast<int> (level) <= static_cast<int> (best) ? level : best;
}

const char* simdLevelName (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::Avx2: return "AVX2";
        case SimdLevel::Avx512: return "AVX-512";
        case SimdLevel::Sse2: break;
    }
    return "SSE2";
}
} // namespace velmora
