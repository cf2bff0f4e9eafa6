#pragma once

// The vector vocabulary of AVX2: eight float lanes, four double lanes and square blocks of 8 x 8
// floats, with the operations and meanings of IsaSse2.h. Only for kernel sources compiled with
// -mavx2; in an unnamed namespace, so that no copy is shared with other files.

#include <immintrin.h>

#include <cstdint>

namespace velmora::simd::avx2
{
namespace
{
// Square blocks of 8 lanes by 8 samples in 256-bit registers: they move data between lanes side by
// side (one sample of eight waveguides) and one lane's stretch of samples (eight samples of one
// waveguide's delay line). The AVX-512 level walks its lanes in these blocks too.
struct Block8
{
    using B = __m256;
    static constexpr int kSize = 8;

    static B load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, B v) noexcept { _mm256_storeu_ps (p, v); }
    static B set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static B zero() noexcept { return _mm256_setzero_ps(); }
    static B add (B a, B b) noexcept { return _mm256_add_ps (a, b); }
    static B negate (B a) noexcept { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }

    // A stretch of a line that reads what it writes `delay` samples later: sample u is before[u]
    // for u < delay and written[u - delay] after.
    static B follow (B written, B before, int delay) noexcept
    {
        const __m256i from = _mm256_sub_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (delay));
        const __m256 early = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), from));
        return _mm256_blendv_ps (_mm256_permutevar8x32_ps (written, from), before, early);
    }

    // The same where what the line held before the stretch is the stretch just before it:
    // sample u is previous[kSize - delay + u] for u < delay (0 < delay < kSize).
    static B followAcross (B written, B previous, int delay) noexcept
    {
        // The permutation takes lane u - delay modulo 8: kSize - delay + u for the early lanes.
        const __m256i from = _mm256_sub_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (delay));
        return follow (written, _mm256_permutevar8x32_ps (previous, from), delay);
    }

    // Row i becomes column i.
    static void transpose (B (&r)[kSize]) noexcept
    {
        const B t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const B t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const B t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const B t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        const B u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xEE);
        const B u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xEE);
        const B u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xEE);
        const B u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xEE);
        r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
    }
};

struct Doubles4
{
    using V = __m256d;
    static constexpr int kWidth = 4;

    static V load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, V v) noexcept { _mm256_storeu_pd (p, v); }
    static V set1 (double x) noexcept { return _mm256_set1_pd (x); }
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

struct Isa
{
    using F = __m256;
    using I = __m256i;
    using M = __m256;
    static constexpr int kWidth = 8;
    static constexpr int kChains = 3;
    using Block = Block8;
    using Doubles = Doubles4;

    static F load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
    static F set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static F zero() noexcept { return _mm256_setzero_ps(); }
    static F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm256_div_ps (a, b); }
    static F negate (F a) noexcept { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }
    static F abs (F a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    static F max (F a, F b) noexcept { return _mm256_max_ps (a, b); }
    static F min (F a, F b) noexcept { return _mm256_min_ps (a, b); }

    static F negateEven (F a) noexcept { return _mm256_xor_ps (a, _mm256_castsi256_ps (_mm256_set1_epi64x (0x80000000ll))); }
    static F swapPairs (F a) noexcept { return _mm256_permute_ps (a, _MM_SHUFFLE (2, 3, 0, 1)); }

    static I loadi (const std::int32_t* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }

    static M above (I counts, std::int32_t i) noexcept { return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (counts, _mm256_set1_epi32 (i))); }
    static F select (M m, F ifSet, F otherwise) noexcept { return _mm256_blendv_ps (otherwise, ifSet, m); }
};
} // namespace
} // namespace velmora::simd::avx2
