#pragma once

// The float and double vectors of the level a kernel file is compiled for: SSE2 (4 lanes) by default, AVX2 (8)
// with -mavx2, AVX-512 (16) with -mavx512f. Only for the files in this folder; everything stays in
// an unnamed namespace so that no copy compiled for a higher level is shared with other files.
// Each operation is the single IEEE operation it names, lane by lane: kernels built on it compute
// exactly what the scalar code computes for each lane.

#if defined(__AVX512F__) && defined(__GNUC__) && ! defined(__clang__) && __GNUC__ < 13
// GCC 12 warns about the undefined pass-through operand inside its own AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(__AVX2__) || defined(__AVX512F__)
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

    // The double vector of the level, with the lane-wise choice and test the bisection needs.
#if defined(__AVX512F__)
    struct DoubleLanes
    {
        using V = __m512d;
        static constexpr int kWidth = 8;
        static V load (const double* p) noexcept { return _mm512_loadu_pd (p); }
        static void store (double* p, V v) noexcept { _mm512_storeu_pd (p, v); }
        static V broadcast (double x) noexcept { return _mm512_set1_pd (x); }
        static V add (V a, V b) noexcept { return _mm512_add_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm512_mul_pd (a, b); }
        static V div (V a, V b) noexcept { return _mm512_div_pd (a, b); }
        static V sqrt (V a) noexcept { return _mm512_sqrt_pd (a); }
        // lo where q <= rho takes m; hi takes m everywhere else.
        static void choose (V q, V rho, V m, V& lo, V& hi) noexcept
        {
            const __mmask8 below = _mm512_cmp_pd_mask (q, rho, _CMP_LE_OQ);
            lo = _mm512_mask_blend_pd (below, lo, m);
            hi = _mm512_mask_blend_pd (below, m, hi);
        }
        // Whether every lane of a lies below its lane of low or above its lane of high.
        static bool allOutside (V a, V low, V high) noexcept
        {
            return (_mm512_cmp_pd_mask (a, low, _CMP_LT_OQ) | _mm512_cmp_pd_mask (a, high, _CMP_GT_OQ)) == 0xFF;
        }
    };
#elif defined(__AVX2__)
    struct DoubleLanes
    {
        using V = __m256d;
        static constexpr int kWidth = 4;
        static V load (const double* p) noexcept { return _mm256_loadu_pd (p); }
        static void store (double* p, V v) noexcept { _mm256_storeu_pd (p, v); }
        static V broadcast (double x) noexcept { return _mm256_set1_pd (x); }
        static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
        static V div (V a, V b) noexcept { return _mm256_div_pd (a, b); }
        static V sqrt (V a) noexcept { return _mm256_sqrt_pd (a); }
        static void choose (V q, V rho, V m, V& lo, V& hi) noexcept
        {
            const V below = _mm256_cmp_pd (q, rho, _CMP_LE_OQ);
            lo = _mm256_blendv_pd (lo, m, below);
            hi = _mm256_blendv_pd (m, hi, below);
        }
        static bool allOutside (V a, V low, V high) noexcept
        {
            return _mm256_movemask_pd (_mm256_or_pd (_mm256_cmp_pd (a, low, _CMP_LT_OQ), _mm256_cmp_pd (a, high, _CMP_GT_OQ))) == 0xF;
        }
    };
#else
    struct DoubleLanes
    {
        using V = __m128d;
        static constexpr int kWidth = 2;
        static V load (const double* p) noexcept { return _mm_loadu_pd (p); }
        static void store (double* p, V v) noexcept { _mm_storeu_pd (p, v); }
        static V broadcast (double x) noexcept { return _mm_set1_pd (x); }
        static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
        static V div (V a, V b) noexcept { return _mm_div_pd (a, b); }
        static V sqrt (V a) noexcept { return _mm_sqrt_pd (a); }
        static void choose (V q, V rho, V m, V& lo, V& hi) noexcept
        {
            const V below = _mm_cmple_pd (q, rho);
            lo = _mm_or_pd (_mm_and_pd (below, m), _mm_andnot_pd (below, lo));
            hi = _mm_or_pd (_mm_andnot_pd (below, m), _mm_and_pd (below, hi));
        }
        static bool allOutside (V a, V low, V high) noexcept
        {
            return _mm_movemask_pd (_mm_or_pd (_mm_cmplt_pd (a, low), _mm_cmpgt_pd (a, high))) == 0x3;
        }
    };
#endif
} // namespace
} // namespace velmora::simd
