#pragma once

// The float vector of the level a kernel file is compiled for: SSE2 (4 lanes) by default, AVX2 (8)
// with -mavx2, AVX-512 (16) with -mavx512f. Only for the files in this folder; everything stays in
// an unnamed namespace so that no copy compiled for a higher level is shared with other files.
// Each operation is the single IEEE operation it names, lane by lane: kernels built on it compute
// exactly what the scalar code computes for each lane.

#if defined(__AVX512F__)
#include <immintrin.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

namespace velmora::simd
{
namespace
{
#if defined(__AVX512F__)
    struct Lanes
    {
        using V = __m512;
        static constexpr int kWidth = 16;
        static V load (const float* p) noexcept { return _mm512_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm512_storeu_ps (p, v); }
        static V broadcast (float x) noexcept { return _mm512_set1_ps (x); }
        static V zero() noexcept { return _mm512_setzero_ps(); }
        static V add (V a, V b) noexcept { return _mm512_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm512_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm512_mul_ps (a, b); }
    };
#elif defined(__AVX2__)
    struct Lanes
    {
        using V = __m256;
        static constexpr int kWidth = 8;
        static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
        static V broadcast (float x) noexcept { return _mm256_set1_ps (x); }
        static V zero() noexcept { return _mm256_setzero_ps(); }
        static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    };
#else
    struct Lanes
    {
        using V = __m128;
        static constexpr int kWidth = 4;
        static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
        static V broadcast (float x) noexcept { return _mm_set1_ps (x); }
        static V zero() noexcept { return _mm_setzero_ps(); }
        static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    };
#endif
} // namespace
} // namespace velmora::simd
