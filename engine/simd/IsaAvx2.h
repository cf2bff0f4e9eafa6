#pragma once

// Eight float lanes on AVX2. Only for kernel sources compiled with -mavx2;
// in an unnamed namespace, so that no copy is shared with other files.

#include "Block8.h"

#include <immintrin.h>

#include <cstdint>

namespace velmora::simd::avx2
{
namespace
{
struct Isa
{
    using F = __m256;
    using I = __m256i;
    using M = __m256;
    // Filter chains run side by side: as many as the registers hold with their state.
    static constexpr int kChains = 3;
    // Blocks for moving between lanes and stretches of samples.
    using Block = Block8;

    static constexpr int kWidth = 8;

    static F load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, F v) noexcept { _mm256_storeu_ps (p, v); }
    static F set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm256_div_ps (a, b); }
    static F negate (F a) noexcept { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }
    static F abs (F a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    // a > b ? a : b and a < b ? a : b: b whenever either is not a number.
    static F max (F a, F b) noexcept { return _mm256_max_ps (a, b); }
    static F min (F a, F b) noexcept { return _mm256_min_ps (a, b); }

    static I loadi (const std::int32_t* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }

    // Lanes whose count is above i.
    static M above (I counts, std::int32_t i) noexcept { return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (counts, _mm256_set1_epi32 (i))); }
    static F select (M m, F ifSet, F otherwise) noexcept { return _mm256_blendv_ps (otherwise, ifSet, m); }
};
} // namespace
} // namespace velmora::simd::avx2
