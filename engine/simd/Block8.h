#pragma once

// Square blocks of 8 lanes by 8 samples in 256-bit registers, for the kernels compiled for AVX2 and
// AVX-512: they move data between lanes side by side (one sample of eight waveguides) and one
// lane's stretch of samples (eight samples of one waveguide's delay line). In an unnamed namespace,
// so that no copy is shared with other files.

#include <immintrin.h>

namespace velmora::simd
{
namespace
{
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
} // namespace
} // namespace velmora::simd
