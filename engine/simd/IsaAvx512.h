#pragma once

// Sixteen float lanes on AVX-512 (foundation instructions only). Only for kernel sources compiled
// for AVX-512; in an unnamed namespace, so that no copy is shared with other files.

#include "Block8.h"

#include <immintrin.h>

#include <cstdint>

namespace velmora::simd::avx512
{
namespace
{
struct Isa
{
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    // Filter chains run side by side: as many as the registers hold with their state.
    static constexpr int kChains = 4;
    // Blocks for moving between lanes and stretches of samples.
    using Block = Block8;

    static constexpr int kWidth = 16;
    static constexpr __mmask16 kAll = 0xFFFF;

    static F load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, F v) noexcept { _mm512_storeu_ps (p, v); }
    static F set1 (float x) noexcept { return _mm512_set1_ps (x); }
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
    // a > b ? a : b and a < b ? a : b: b whenever either is not a number. (The zero-masked forms
    // with every lane set: the plain ones start from an undefined register.)
    static F max (F a, F b) noexcept { return _mm512_maskz_max_ps (kAll, a, b); }
    static F min (F a, F b) noexcept { return _mm512_maskz_min_ps (kAll, a, b); }

    static I loadi (const std::int32_t* p) noexcept { return _mm512_loadu_si512 (p); }

    // Lanes whose count is above i.
    static M above (I counts, std::int32_t i) noexcept { return _mm512_cmpgt_epi32_mask (counts, _mm512_set1_epi32 (i)); }
    static F select (M m, F ifSet, F otherwise) noexcept { return _mm512_mask_blend_ps (m, otherwise, ifSet); }
};
} // namespace
} // namespace velmora::simd::avx512
