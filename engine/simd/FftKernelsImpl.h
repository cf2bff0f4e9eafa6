#pragma once

// The transform's kernels, written once over the vector of the level the including file is
// compiled for (LevelIsa.h); stages narrower than that vector run on SSE2's vectors of two complex
// values. Included only by FftKernels<Level>.cpp.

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

    // The stages of widths 2, 4 and 8 on one group of eight values held in four SSE vectors: the
    // butterflies of firstStage and stage, in registers.
    struct FirstStages
    {
        Narrow::F r1, i1, r2, i2, r4Low, i4Low, r4High, i4High;

        FirstStages (const float* twiddleRe, const float* twiddleIm) noexcept
            : r1 (Narrow::set1 (twiddleRe[0])), i1 (Narrow::set1 (twiddleIm[0])), r2 (Narrow::load (twiddleRe + 2)),
              i2 (Narrow::load (twiddleIm + 2)), r4Low (Narrow::load (twiddleRe + 6)), i4Low (Narrow::load (twiddleIm + 6)),
              r4High (Narrow::load (twiddleRe + 10)), i4High (Narrow::load (twiddleIm + 10))
        {
        }

        void run (Narrow::F (&v)[4]) const noexcept
        {
            for (Narrow::F& x : v)
                x = Narrow::add (Narrow::bothLower (x), Narrow::negateUpper (multiply<Narrow> (Narrow::bothUpper (x), r1, i1)));
            for (int m = 0; m < 4; m += 2)
            {
                const Narrow::F t = multiply<Narrow> (v[m + 1], r2, i2);
                const Narrow::F u = v[m];
                v[m] = Narrow::add (u, t);
                v[m + 1] = Narrow::sub (u, t);
            }
            const Narrow::F tLow = multiply<Narrow> (v[2], r4Low, i4Low);
            const Narrow::F tHigh = multiply<Narrow> (v[3], r4High, i4High);
            const Narrow::F uLow = v[0];
            const Narrow::F uHigh = v[1];
            v[0] = Narrow::add (uLow, tLow);
            v[1] = Narrow::add (uHigh, tHigh);
            v[2] = Narrow::sub (uLow, tLow);
            v[3] = Narrow::sub (uHigh, tHigh);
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

        if (n < 8)
        {
            firstStage (data, twiddleRe, twiddleIm, n);
            laterStages (data, twiddleRe, twiddleIm, n, 2);
            return;
        }
        const FirstStages first (twiddleRe, twiddleIm);
        for (int g = 0; g < n; g += 8)
        {
            Narrow::F v[4];
            for (int m = 0; m < 4; ++m)
                v[m] = Narrow::load (data + 2 * g + 4 * m);
            first.run (v);
            for (int m = 0; m < 4; ++m)
                Narrow::store (data + 2 * g + 4 * m, v[m]);
        }
        laterStages (data, twiddleRe, twiddleIm, n, 8);
    }

    // The same transform of the values at source, written to data: the permutation is a gather of
    // each group of eight as the first stages take it.
    void transformFromKernel (const float* source, float* data, const int* bitReverse, const float* twiddleRe, const float* twiddleIm,
                              int n) noexcept
    {
        const FirstStages first (twiddleRe, twiddleIm);
        for (int g = 0; g < n; g += 8)
        {
            Narrow::F v[4];
            for (int m = 0; m < 4; ++m)
            {
                const __m128d low = _mm_load_sd (reinterpret_cast<const double*> (source + 2 * bitReverse[g + 2 * m]));
                v[m] = _mm_castpd_ps (_mm_loadh_pd (low, reinterpret_cast<const double*> (source + 2 * bitReverse[g + 2 * m + 1])));
            }
            first.run (v);
            for (int m = 0; m < 4; ++m)
                Narrow::store (data + 2 * g + 4 * m, v[m]);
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
