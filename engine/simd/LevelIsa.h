#pragma once

// The vector vocabulary of the level the including file is compiled for, as `Isa`: AVX-512 with
// -mavx512f, AVX2 with -mavx2, SSE2 otherwise. For the kernels written once and compiled once per
// level (the <Kernel><Level>.cpp files of this folder).

#if defined(__AVX512F__)
#include "IsaAvx512.h"
#elif defined(__AVX2__)
#include "IsaAvx2.h"
#else
#include "IsaSse2.h"
#endif

namespace velmora::simd
{
namespace
{
#if defined(__AVX512F__)
    using Isa = avx512::Isa;
#elif defined(__AVX2__)
    using Isa = avx2::Isa;
#else
    using Isa = sse2::Isa;
#endif

    // Asks for the cache line at p ahead of its use, on every level alike.
    inline void prefetch (const char* p) noexcept { _mm_prefetch (p, _MM_HINT_T0); }
} // namespace
} // namespace velmora::simd
