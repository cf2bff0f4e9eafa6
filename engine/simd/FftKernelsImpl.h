#pragma once

// The transform's kernels, written once over the vector of the level the including file is
// compiled for (Lanes.h); stages narrower than that vector run on SSE vectors of two complex values.
// Included only by FftKernels<Level>.cpp.

#include "FftKernels.h"
#include "Lanes.h"

#include <cstdint>
#include <cstring>

namespace velmora::simd
{
namespace
{
    // A vector of complex values: the level's own, or SSE's two.
    struct Narrow
    {
        using V = __m128;
        static constexpr int kComplex = 2;
        static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
        static void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
        static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
        static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
        static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
        static V flip (V v) noexcept { return _mm_xor_ps (v, _mm_castsi128_ps (_mm_set1_epi64x (static_cast<long long> (0x80000000ull)))); }
        static V swapParts (V v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
    };

    struct Wide
    {
        using V = Lanes::V;
        static constexpr int kComplex = Lanes::kWidth / 2;
        static V load (const float* p) noexcept { return Lanes::load (p); }
        static void store (float* p, V v) noexcept { Lanes::store (p, v); }
        static V add (V a, V b) noexcept { return Lanes::add (a, b); }
        static V sub (V a, V b) noexcept { return Lanes::sub (a, b); }
        static V mul (V a, V b) noexcept { return Lanes::mul (a, b); }
#if defined(__AVX512F__)
        static V flip (V v) noexcept { return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (v), _mm512_set1_epi64 (0x80000000ll))); }
        static V swapParts (V v) noexcept { return _mm512_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
#elif defined(__AVX2__)
        static V flip (V v) noexcept { return _mm256_xor_ps (v, _mm256_castsi256_ps (_mm256_set1_epi64x (0x80000000ll))); }
        static V swapParts (V v) noexcept { return _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1)); }
#else
        static V flip (V v) noexcept { return Narrow::flip (v); }
        static V swapParts (V v) noexcept { return Narrow::swapParts (v); }
#endif
    };

    // flip negates the real part of every complex value.
    // w x d for interleaved complex values with duplicated twiddle parts: the real lanes take
    // d.re wr + (-(d.im wi)), which is d.re wr - d.im wi; the imaginary lanes d.im wr + d.re wi.
    template <typename C>
    typename C::V multiply (typename C::V d, typename C::V wr, typename C::V wi) noexcept
    {
        return C::add (C::mul (d, wr), C::flip (C::mul (C::swapParts (d), wi)));
    }

    // Negates the upper complex value of each pair (u + (-t) is u - t).
    __m128 negateUpper (__m128 v) noexcept
    {
        return _mm_xor_ps (v, _mm_castsi128_ps (_mm_set_epi32 (static_cast<int> (0x80000000u), static_cast<int> (0x80000000u), 0, 0)));
    }

    // The stage of width 2: one butterfly per SSE vector, (d0, d1) -> (d0 + t, d0 - t).
    void firstStage (float* data, const float* wr, const float* wi, int n) noexcept
    {
        const __m128 r = _mm_set1_ps (wr[0]);
        const __m128 i = _mm_set1_ps (wi[0]);
        for (int g = 0; g < n; g += 2)
        {
            const __m128 x = _mm_loadu_ps (data + 2 * g);
            const __m128 u = _mm_movelh_ps (x, x);
            const __m128 d = _mm_movehl_ps (x, x);
            _mm_storeu_ps (data + 2 * g, _mm_add_ps (u, negateUpper (multiply<Narrow> (d, r, i))));
        }
    }

    template <typename C>
    void stage (float* data, const float* wr, const float* wi, int n, int half) noexcept
    {
        for (int g = 0; g < n; g += 2 * half)
        {
            float* low = data + 2 * g;
            float* high = low + 2 * half;
            for (int k = 0; k < half; k += C::kComplex)
            {
                const typename C::V t = multiply<C> (C::load (high + 2 * k), C::load (wr + 2 * k), C::load (wi + 2 * k));
                const typename C::V u = C::load (low + 2 * k);
                C::store (low + 2 * k, C::add (u, t));
                C::store (high + 2 * k, C::sub (u, t));
            }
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
        for (int half = 2; half < n; half <<= 1)
        {
            const float* wr = twiddleRe + 2 * (half - 1);
            const float* wi = twiddleIm + 2 * (half - 1);
            if (half >= Wide::kComplex)
                stage<Wide> (data, wr, wi, n, half);
            else
                stage<Narrow> (data, wr, wi, n, half);
        }
    }

    void scaleKernel (float* data, int n, float factor) noexcept
    {
        const Lanes::V f = Lanes::broadcast (factor);
        int i = 0;
        for (; i + Lanes::kWidth <= 2 * n; i += Lanes::kWidth)
            Lanes::store (data + i, Lanes::mul (Lanes::load (data + i), f));
        for (; i < 2 * n; ++i)
            data[i] = data[i] * factor;
    }
} // namespace
} // namespace velmora::simd
