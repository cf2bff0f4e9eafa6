#pragma once

// The vector vocabulary of SSE2, the baseline every x86-64 machine has: four float lanes, two
// double lanes and square blocks of 4 x 4 floats. Each operation is the single IEEE operation it
// names, lane by lane, so code built on it computes exactly what scalar code computes for each
// lane. In an unnamed namespace, so that no copy (compiled here for a higher level, perhaps) is
// shared with other files.

#include <emmintrin.h>

#include <cstdint>

namespace velmora::simd::sse2
{
namespace
{
// Square blocks of 4 lanes by 4 samples: they move data between lanes side by side and one lane's
// stretch of samples.
struct Block4
{
    using B = __m128;
    static constexpr int kSize = 4;

    static B load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, B v) noexcept { _mm_storeu_ps (p, v); }
    static B set1 (float x) noexcept { return _mm_set1_ps (x); }
    static B zero() noexcept { return _mm_setzero_ps(); }
    static B add (B a, B b) noexcept { return _mm_add_ps (a, b); }
    static B negate (B a) noexcept { return _mm_xor_ps (a, _mm_set1_ps (-0.0f)); }

    // A stretch of a line that reads what it writes `delay` samples later: sample u is before[u]
    // for u < delay and written[u - delay] after.
    static B follow (B written, B before, int delay) noexcept
    {
        const __m128i w = _mm_castps_si128 (written);
        __m128i shifted;
        __m128i keep;
        switch (delay)
        {
            case 1: shifted = _mm_slli_si128 (w, 4); keep = _mm_setr_epi32 (-1, 0, 0, 0); break;
            case 2: shifted = _mm_slli_si128 (w, 8); keep = _mm_setr_epi32 (-1, -1, 0, 0); break;
            case 3: shifted = _mm_slli_si128 (w, 12); keep = _mm_setr_epi32 (-1, -1, -1, 0); break;
            default: return before;
        }
        const __m128 k = _mm_castsi128_ps (keep);
        return _mm_or_ps (_mm_and_ps (k, before), _mm_andnot_ps (k, _mm_castsi128_ps (shifted)));
    }

    // The same where what the line held before the stretch is the stretch just before it:
    // sample u is previous[kSize - delay + u] for u < delay (0 < delay < kSize).
    static B followAcross (B written, B previous, int delay) noexcept
    {
        const __m128i w = _mm_castps_si128 (written);
        const __m128i p = _mm_castps_si128 (previous);
        switch (delay)
        {
            case 1: return _mm_castsi128_ps (_mm_or_si128 (_mm_slli_si128 (w, 4), _mm_srli_si128 (p, 12)));
            case 2: return _mm_castsi128_ps (_mm_or_si128 (_mm_slli_si128 (w, 8), _mm_srli_si128 (p, 8)));
            default: return _mm_castsi128_ps (_mm_or_si128 (_mm_slli_si128 (w, 12), _mm_srli_si128 (p, 4)));
        }
    }

    // Row i becomes column i.
    static void transpose (B (&r)[kSize]) noexcept
    {
        const B t0 = _mm_unpacklo_ps (r[0], r[1]), t1 = _mm_unpackhi_ps (r[0], r[1]);
        const B t2 = _mm_unpacklo_ps (r[2], r[3]), t3 = _mm_unpackhi_ps (r[2], r[3]);
        r[0] = _mm_movelh_ps (t0, t2);
        r[1] = _mm_movehl_ps (t2, t0);
        r[2] = _mm_movelh_ps (t1, t3);
        r[3] = _mm_movehl_ps (t3, t1);
    }
};

// Two double lanes, with the lane-wise choice and test the loss-pole bisection needs.
struct Doubles2
{
    using V = __m128d;
    static constexpr int kWidth = 2;

    static V load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static void store (double* p, V v) noexcept { _mm_storeu_pd (p, v); }
    static V set1 (double x) noexcept { return _mm_set1_pd (x); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_pd (a, b); }
    static V sqrt (V a) noexcept { return _mm_sqrt_pd (a); }
    // lo where q <= rho takes m; hi takes m everywhere else.
    static void choose (V q, V rho, V m, V& lo, V& hi) noexcept
    {
        const V below = _mm_cmple_pd (q, rho);
        lo = _mm_or_pd (_mm_and_pd (below, m), _mm_andnot_pd (below, lo));
        hi = _mm_or_pd (_mm_andnot_pd (below, m), _mm_and_pd (below, hi));
    }
    // Whether every lane of a lies below its lane of low or above its lane of high.
    static bool allOutside (V a, V low, V high) noexcept
    {
        return _mm_movemask_pd (_mm_or_pd (_mm_cmplt_pd (a, low), _mm_cmpgt_pd (a, high))) == 0x3;
    }
};

// Four float lanes.
struct Isa
{
    using F = __m128;
    using I = __m128i;
    using M = __m128;
    static constexpr int kWidth = 4;
    // Filter chains run side by side: as many as the registers hold with their state.
    static constexpr int kChains = 3;
    // Blocks for moving between lanes and stretches of samples.
    using Block = Block4;
    using Doubles = Doubles2;

    static F load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, F v) noexcept { _mm_storeu_ps (p, v); }
    static F set1 (float x) noexcept { return _mm_set1_ps (x); }
    static F zero() noexcept { return _mm_setzero_ps(); }
    static F add (F a, F b) noexcept { return _mm_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm_div_ps (a, b); }
    static F negate (F a) noexcept { return _mm_xor_ps (a, _mm_set1_ps (-0.0f)); }
    static F abs (F a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
    // a > b ? a : b and a < b ? a : b: b whenever either is not a number.
    static F max (F a, F b) noexcept { return _mm_max_ps (a, b); }
    static F min (F a, F b) noexcept { return _mm_min_ps (a, b); }

    // Pairs of lanes as complex values (real part in the even lane): the real parts negated, and
    // the two parts of every pair swapped.
    static F negateEven (F a) noexcept { return _mm_xor_ps (a, _mm_castsi128_ps (_mm_set1_epi64x (static_cast<long long> (0x80000000ull)))); }
    static F swapPairs (F a) noexcept { return _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1)); }

    static I loadi (const std::int32_t* p) noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }

    // Lanes whose count is above i.
    static M above (I counts, std::int32_t i) noexcept { return _mm_castsi128_ps (_mm_cmpgt_epi32 (counts, _mm_set1_epi32 (i))); }
    static F select (M m, F ifSet, F otherwise) noexcept { return _mm_or_ps (_mm_and_ps (m, ifSet), _mm_andnot_ps (m, otherwise)); }

    // Only at this level, for the baseline code that uses it: lanes where a < b (none where either
    // is not a number), and a with the lanes of m set to +0.
    static M less (F a, F b) noexcept { return _mm_cmplt_ps (a, b); }
    static F zeroWhere (M m, F a) noexcept { return _mm_andnot_ps (m, a); }
    // Only at this level, for the transform's stage of width 2 (a vector holds two complex values):
    // both halves the lower value, both halves the upper value, and the upper value negated.
    static F bothLower (F a) noexcept { return _mm_movelh_ps (a, a); }
    static F bothUpper (F a) noexcept { return _mm_movehl_ps (a, a); }
    static F negateUpper (F a) noexcept
    {
        return _mm_xor_ps (a, _mm_castsi128_ps (_mm_set_epi32 (static_cast<int> (0x80000000u), static_cast<int> (0x80000000u), 0, 0)));
    }
};
} // namespace
} // namespace velmora::simd::sse2
