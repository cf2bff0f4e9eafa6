#pragma once

// The vector vocabulary of AVX-512 (foundation instructions only): sixteen float lanes, eight
// double lanes and the square blocks of 8 x 8 floats of AVX2, with the operations and meanings of
// IsaSse2.h. Only for kernel sources compiled for AVX-512; in an unnamed namespace, so that no
// copy is shared with other files.

#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ < 13
// GCC 12 warns about the undefined pass-through operand inside its own AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "IsaAvx2.h"

#include <immintrin.h>

#include <cstdint>

namespace velmora::simd::avx512
{
namespace
{
struct Doubles8
{
    using V = __m512d;
    static constexpr int kWidth = 8;

    static V load (const double* p) noexcept { return _mm512_loadu_pd (p); }
    static void store (double* p, V v) noexcept { _mm512_storeu_pd (p, v); }
    static V set1 (double x) noexcept { return _mm512_set1_pd (x); }
    static V add (V a, V b) noexcept { return _mm512_add_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm512_mul_pd (a, b); }
    static V div (V a, V b) noexcept { return _mm512_div_pd (a, b); }
    static V sqrt (V a) noexcept { return _mm512_sqrt_pd (a); }
    static void choose (V q, V rho, V m, V& lo, V& hi) noexcept
    {
        const __mmask8 below = _mm512_cmp_pd_mask (q, rho, _CMP_LE_OQ);
        lo = _mm512_mask_blend_pd (below, lo, m);
        hi = _mm512_mask_blend_pd (below, m, hi);
    }
    static bool allOutside (V a, V low, V high) noexcept
    {
        return (_mm512_cmp_pd_mask (a, low, _CMP_LT_OQ) | _mm512_cmp_pd_mask (a, high, _CMP_GT_OQ)) == 0xFF;
    }
};

struct Isa
{
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    static constexpr int kWidth = 16;
    static constexpr int kChains = 4;
    using Block = avx2::Block8;
    using Doubles = Doubles8;

    static constexpr __mmask16 kAll = 0xFFFF;

    static F load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, F v) noexcept { _mm512_storeu_ps (p, v); }
    static F set1 (float x) noexcept { return _mm512_set1_ps (x); }
    static F zero() noexcept { return _mm512_setzero_ps(); }
    static F add (F a, F b) noexcept { return _mm512_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm512_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm512_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm512_div_ps (a, b); }
    static F negate (F a) noexcept
    {
        return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (a), _mm512_set1_epi32 (static_cast<std::int32_t> (0x80000000u))));
    }
    static F abs (F a) noexcept
    {
        return _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (a), _mm512_set1_epi32 (0x7fffffff)));
    }
    // The zero-masked forms with every lane set: the plain ones start from an undefined register.
    static F max (F a, F b) noexcept { return _mm512_maskz_max_ps (kAll, a, b); }
    static F min (F a, F b) noexcept { return _mm512_maskz_min_ps (kAll, a, b); }

    static F negateEven (F a) noexcept
    {
        return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (a), _mm512_set1_epi64 (0x80000000ll)));
    }
    static F swapPairs (F a) noexcept { return _mm512_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1)); }

    static I loadi (const std::int32_t* p) noexcept { return _mm512_loadu_si512 (p); }

    static M above (I counts, std::int32_t i) noexcept { return _mm512_cmpgt_epi32_mask (counts, _mm512_set1_epi32 (i)); }
    static F select (M m, F ifSet, F otherwise) noexcept { return _mm512_mask_blend_ps (m, otherwise, ifSet); }
};
} // namespace
} // namespace velmora::simd::avx512
