#pragma once

// The transform's kernels, written once over the vector of the level the including file is
// compiled for (LevelIsa.h); stages narrower than that vector run on SSE2's vectors of two complex
// values, or on as many of them side by side as the wide vector's 128-bit lanes hold. Included only
// by FftKernels<Level>.cpp.

#include "FftKernels.h"
#include "IsaSse2.h"
#include "LevelIsa.h"

#include <cstdint>
#include <cstring>

namespace velmora::simd
{
namespace
{
    // Vectors of interleaved complex values: the level's own, and SSE2's two.
    using Wide = Isa;
    using Narrow = sse2::Isa;

    template <typename C>
    constexpr int complexPerVector = C::kWidth / 2;

    // w x d for interleaved complex values with duplicated twiddle parts: the real lanes take
    // d.re wr + (-(d.im wi)), which is d.re wr - d.im wi; the imaginary lanes d.im wr + d.re wi.
    template <typename C>
    typename C::F multiply (typename C::F d, typename C::F wr, typename C::F wi) noexcept
    {
        return C::add (C::mul (d, wr), C::negateEven (C::mul (C::swapPairs (d), wi)));
    }

    // The stage of width 2: one butterfly per SSE vector, (d0, d1) -> (d0 + t, d0 - t).
    void firstStage (float* data, const float* wr, const float* wi, int n) noexcept
    {
        const Narrow::F r = Narrow::set1 (wr[0]);
        const Narrow::F i = Narrow::set1 (wi[0]);
        for (int g = 0; g < n; g += 2)
        {
            const Narrow::F x = Narrow::load (data + 2 * g);
            const Narrow::F u = Narrow::bothLower (x);
            const Narrow::F d = Narrow::bothUpper (x);
            Narrow::store (data + 2 * g, Narrow::add (u, Narrow::negateUpper (multiply<Narrow> (d, r, i))));
        }
    }

    template <typename C>
    void stage (float* data, const float* wr, const float* wi, int n, int half) noexcept
    {
        for (int g = 0; g < n; g += 2 * half)
        {
            float* low = data + 2 * g;
            float* high = low + 2 * half;
            for (int k = 0; k < half; k += complexPerVector<C>)
            {
                const typename C::F t = multiply<C> (C::load (high + 2 * k), C::load (wr + 2 * k), C::load (wi + 2 * k));
                const typename C::F u = C::load (low + 2 * k);
                C::store (low + 2 * k, C::add (u, t));
                C::store (high + 2 * k, C::sub (u, t));
            }
        }
    }

    // Narrow's vocabulary for the first stages, and the same on the level's wide vector, whose
    // 128-bit lanes each hold what one Narrow vector holds: the operations act lane by lane alike.
    struct NarrowLanes : Narrow
    {
        static constexpr int kGroups = 1;
        static F broadcast (const float* p) noexcept { return Narrow::load (p); }
        static F join (const F (&q)[kGroups]) noexcept { return q[0]; }
        static void storeGroups (float* out, const F (&v)[4]) noexcept
        {
            for (int m = 0; m < 4; ++m)
                Narrow::store (out + 4 * m, v[m]);
        }
    };

#if defined(__AVX512F__)
    struct WideLanes : Wide
    {
        static constexpr int kGroups = 4;
        static F broadcast (const float* p) noexcept { return _mm512_maskz_broadcast_f32x4 (0xFFFF, _mm_loadu_ps (p)); }
        static F bothLower (F a) noexcept { return _mm512_shuffle_ps (a, a, _MM_SHUFFLE (1, 0, 1, 0)); }
        static F bothUpper (F a) noexcept { return _mm512_shuffle_ps (a, a, _MM_SHUFFLE (3, 2, 3, 2)); }
        static F negateUpper (F a) noexcept
        {
            const __m512i sign = _mm512_maskz_broadcast_i32x4 (0xFFFF, _mm_set_epi32 (static_cast<int> (0x80000000u), static_cast<int> (0x80000000u), 0, 0));
            return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (a), sign));
        }
        // The four Narrow vectors side by side, the first in the lowest lane.
        static F join (const Narrow::F (&q)[kGroups]) noexcept
        {
            const __m256 low = _mm256_insertf128_ps (_mm256_castps128_ps256 (q[0]), q[1], 1);
            const __m256 high = _mm256_insertf128_ps (_mm256_castps128_ps256 (q[2]), q[3], 1);
            return _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_zextpd256_pd512 (_mm256_castps_pd (low)), _mm256_castps_pd (high), 1));
        }
        // Lane q of v[m] to out + 16 q + 4 m: the 4 x 4 lanes turned, then four stores.
        static void storeGroups (float* out, const F (&v)[4]) noexcept
        {
            const F a = _mm512_shuffle_f32x4 (v[0], v[1], _MM_SHUFFLE (1, 0, 1, 0)); // v0.0 v0.1 v1.0 v1.1
            const F b = _mm512_shuffle_f32x4 (v[2], v[3], _MM_SHUFFLE (1, 0, 1, 0)); // v2.0 v2.1 v3.0 v3.1
            const F c = _mm512_shuffle_f32x4 (v[0], v[1], _MM_SHUFFLE (3, 2, 3, 2)); // v0.2 v0.3 v1.2 v1.3
            const F d = _mm512_shuffle_f32x4 (v[2], v[3], _MM_SHUFFLE (3, 2, 3, 2)); // v2.2 v2.3 v3.2 v3.3
            Wide::store (out, _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (2, 0, 2, 0)));      // v0.0 v1.0 v2.0 v3.0
            Wide::store (out + 16, _mm512_shuffle_f32x4 (a, b, _MM_SHUFFLE (3, 1, 3, 1))); // v0.1 v1.1 v2.1 v3.1
            Wide::store (out + 32, _mm512_shuffle_f32x4 (c, d, _MM_SHUFFLE (2, 0, 2, 0)));
            Wide::store (out + 48, _mm512_shuffle_f32x4 (c, d, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    };
#elif defined(__AVX2__)
    struct WideLanes : Wide
    {
        static constexpr int kGroups = 2;
        static F broadcast (const float* p) noexcept { return _mm256_broadcast_ps (reinterpret_cast<const __m128*> (p)); }
        static F bothLower (F a) noexcept { return _mm256_shuffle_ps (a, a, _MM_SHUFFLE (1, 0, 1, 0)); }
        static F bothUpper (F a) noexcept { return _mm256_shuffle_ps (a, a, _MM_SHUFFLE (3, 2, 3, 2)); }
        static F negateUpper (F a) noexcept
        {
            const int s = static_cast<int> (0x80000000u);
            return _mm256_xor_ps (a, _mm256_castsi256_ps (_mm256_set_epi32 (s, s, 0, 0, s, s, 0, 0)));
        }
        static F join (const Narrow::F (&q)[kGroups]) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (q[0]), q[1], 1); }
        static void storeGroups (float* out, const F (&v)[4]) noexcept
        {
            Wide::store (out, _mm256_permute2f128_ps (v[0], v[1], 0x20));
            Wide::store (out + 8, _mm256_permute2f128_ps (v[2], v[3], 0x20));
            Wide::store (out + 16, _mm256_permute2f128_ps (v[0], v[1], 0x31));
            Wide::store (out + 24, _mm256_permute2f128_ps (v[2], v[3], 0x31));
        }
    };
#else
    using WideLanes = NarrowLanes;
#endif

    // The stages of widths 2, 4 and 8 on C::kGroups groups of eight values, each group held in the
    // same 128-bit lane of four vectors: the butterflies of firstStage and stage, in registers.
    template <typename C>
    struct FirstStages
    {
        using F = typename C::F;
        F r1, i1, r2, i2, r4Low, i4Low, r4High, i4High;

        FirstStages (const float* twiddleRe, const float* twiddleIm) noexcept
            : r1 (C::set1 (twiddleRe[0])), i1 (C::set1 (twiddleIm[0])), r2 (C::broadcast (twiddleRe + 2)),
              i2 (C::broadcast (twiddleIm + 2)), r4Low (C::broadcast (twiddleRe + 6)), i4Low (C::broadcast (twiddleIm + 6)),
              r4High (C::broadcast (twiddleRe + 10)), i4High (C::broadcast (twiddleIm + 10))
        {
        }

        void run (F (&v)[4]) const noexcept
        {
            for (F& x : v)
                x = C::add (C::bothLower (x), C::negateUpper (multiply<C> (C::bothUpper (x), r1, i1)));
            for (int m = 0; m < 4; m += 2)
            {
                const F t = multiply<C> (v[m + 1], r2, i2);
                const F u = v[m];
                v[m] = C::add (u, t);
                v[m + 1] = C::sub (u, t);
            }
            const F tLow = multiply<C> (v[2], r4Low, i4Low);
            const F tHigh = multiply<C> (v[3], r4High, i4High);
            const F uLow = v[0];
            const F uHigh = v[1];
            v[0] = C::add (uLow, tLow);
            v[1] = C::add (uHigh, tHigh);
            v[2] = C::sub (uLow, tLow);
            v[3] = C::sub (uHigh, tHigh);
        }
    };

    void laterStages (float* data, const float* twiddleRe, const float* twiddleIm, int n, int firstHalf) noexcept
    {
        for (int half = firstHalf; half < n; half <<= 1)
        {
            const float* wr = twiddleRe + 2 * (half - 1);
            const float* wi = twiddleIm + 2 * (half - 1);
            if (half >= complexPerVector<Wide>)
                stage<Wide> (data, wr, wi, n, half);
            else
                stage<Narrow> (data, wr, wi, n, half);
        }
    }

    void transformKernel (float* data, const int* bitReverse, const float* twiddleRe, const float* twiddleIm, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const int j = bitReverse[i];
            if (i < j)
            {
                std::uint64_t a, b;
                std::memcpy (&a, data + 2 * i, sizeof a);
                std::memcpy (&b, data + 2 * j, sizeof b);
                std::memcpy (data + 2 * i, &b, sizeof b);
                std::memcpy (data + 2 * j, &a, sizeof a);
            }
        }

        firstStage (data, twiddleRe, twiddleIm, n);
        laterStages (data, twiddleRe, twiddleIm, n, 2);
    }

    // Values 2m and 2m + 1 of the group of eight at g, as the permutation orders them.
    Narrow::F gatherPair (const float* source, const int* bitReverse, int g, int m) noexcept
    {
        const __m128d low = _mm_load_sd (reinterpret_cast<const double*> (source + 2 * bitReverse[g + 2 * m]));
        return _mm_castpd_ps (_mm_loadh_pd (low, reinterpret_cast<const double*> (source + 2 * bitReverse[g + 2 * m + 1])));
    }

    // The same transform of the values at source, written to data: the permutation is a gather of
    // each group of eight as the first stages take it, as many groups at a time as the wide vector holds.
    void transformFromKernel (const float* source, float* data, const int* bitReverse, const float* twiddleRe, const float* twiddleIm,
                              int n) noexcept
    {
        constexpr int kGroups = WideLanes::kGroups;
        const FirstStages<WideLanes> first (twiddleRe, twiddleIm);
        int g = 0;
        for (; g + 8 * kGroups <= n; g += 8 * kGroups)
        {
            WideLanes::F v[4];
            for (int m = 0; m < 4; ++m)
            {
                Narrow::F lanes[kGroups];
                for (int q = 0; q < kGroups; ++q)
                    lanes[q] = gatherPair (source, bitReverse, g + 8 * q, m);
                v[m] = WideLanes::join (lanes);
            }
            first.run (v);
            WideLanes::storeGroups (data + 2 * g, v);
        }
        // Groups fewer than a wide vector holds.
        const FirstStages<NarrowLanes> narrow (twiddleRe, twiddleIm);
        for (; g < n; g += 8)
        {
            Narrow::F v[4];
            for (int m = 0; m < 4; ++m)
                v[m] = gatherPair (source, bitReverse, g, m);
            narrow.run (v);
            NarrowLanes::storeGroups (data + 2 * g, v);
        }
        laterStages (data, twiddleRe, twiddleIm, n, 8);
    }

    void scaleKernel (float* data, int n, float factor) noexcept
    {
        const Isa::F f = Isa::set1 (factor);
        int i = 0;
        for (; i + Isa::kWidth <= 2 * n; i += Isa::kWidth)
            Isa::store (data + i, Isa::mul (Isa::load (data + i), f));
        for (; i < 2 * n; ++i)
            data[i] = data[i] * factor;
    }
} // namespace
} // namespace velmora::simd
