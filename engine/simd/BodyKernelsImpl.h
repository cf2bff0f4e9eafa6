#pragma once

// The body convolver's kernels, written once over the vector of the level the including file is
// compiled for (Lanes.h). Included only by BodyKernels<Level>.cpp.

#include "BodyKernels.h"
#include "Lanes.h"

namespace velmora::simd
{
namespace
{
    using L = Lanes;
    using V = L::V;

    constexpr int kHeadTaps = 256;
    constexpr int kBins = 512;

    // vectors lanes of outputs per filter, accumulated in registers over all taps.
    template <int vectors>
    void headRun (const float* window, const float* headA, const float* headB, float* outA, float* outB) noexcept
    {
        V a[vectors], b[vectors];
        for (int v = 0; v < vectors; ++v)
            a[v] = b[v] = L::zero();
        for (int j = 0; j < kHeadTaps; ++j)
        {
            const V ta = L::broadcast (headA[j]);
            const V tb = L::broadcast (headB[j]);
            const float* x = window + (kHeadTaps - 1) - j;
            for (int v = 0; v < vectors; ++v)
            {
                const V input = L::load (x + v * L::kWidth);
                a[v] = L::add (a[v], L::mul (ta, input));
                b[v] = L::add (b[v], L::mul (tb, input));
            }
        }
        for (int v = 0; v < vectors; ++v)
        {
            L::store (outA + v * L::kWidth, a[v]);
            L::store (outB + v * L::kWidth, b[v]);
        }
    }

    void convolveHeadsKernel (const float* window, const float* headA, const float* headB, float* outA, float* outB, int n) noexcept
    {
        // At most four vectors per filter at a time, so that both filters' sums stay in registers.
        constexpr int kRun = 4 * L::kWidth;
        for (int start = 0; start < n; start += kRun)
        {
            const int vectors = (n - start + L::kWidth - 1) / L::kWidth;
            const float* w = window + start;
            float* a = outA + start;
            float* b = outB + start;
            switch (vectors)
            {
                case 1: headRun<1> (w, headA, headB, a, b); break;
                case 2: headRun<2> (w, headA, headB, a, b); break;
                case 3: headRun<3> (w, headA, headB, a, b); break;
                default: headRun<4> (w, headA, headB, a, b); break;
            }
        }
    }

    // Bins per step of the partition loop and how a step's interleaved complex values are taken
    // apart into the split layout and put back together.
#if defined(__AVX512F__)
    constexpr int kStepBins = 16;
    constexpr int kStepVectors = 1;

    void takeApart (const float* x, V* re, V* im) noexcept
    {
        const __m512i realIndex = _mm512_setr_epi32 (0, 2, 8, 10, 4, 6, 12, 14, 16, 18, 24, 26, 20, 22, 28, 30);
        const __m512i imagIndex = _mm512_setr_epi32 (1, 3, 9, 11, 5, 7, 13, 15, 17, 19, 25, 27, 21, 23, 29, 31);
        const V a = L::load (x);
        const V b = L::load (x + 16);
        re[0] = _mm512_permutex2var_ps (a, realIndex, b);
        im[0] = _mm512_permutex2var_ps (a, imagIndex, b);
    }

    void putTogether (float* out, const V* re, const V* im) noexcept
    {
        const __m512i low = _mm512_setr_epi32 (0, 16, 1, 17, 4, 20, 5, 21, 2, 18, 3, 19, 6, 22, 7, 23);
        const __m512i high = _mm512_setr_epi32 (8, 24, 9, 25, 12, 28, 13, 29, 10, 26, 11, 27, 14, 30, 15, 31);
        L::store (out, _mm512_permutex2var_ps (re[0], low, im[0]));
        L::store (out + 16, _mm512_permutex2var_ps (re[0], high, im[0]));
    }
#elif defined(__AVX2__)
    constexpr int kStepBins = 8;
    constexpr int kStepVectors = 1;

    void takeApart (const float* x, V* re, V* im) noexcept
    {
        const V a = L::load (x);
        const V b = L::load (x + 8);
        re[0] = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im[0] = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }

    void putTogether (float* out, const V* re, const V* im) noexcept
    {
        L::store (out, _mm256_unpacklo_ps (re[0], im[0]));
        L::store (out + 8, _mm256_unpackhi_ps (re[0], im[0]));
    }
#else
    constexpr int kStepBins = 8;
    constexpr int kStepVectors = 2;

    void takeApart (const float* x, V* re, V* im) noexcept
    {
        for (int h = 0; h < 2; ++h)
        {
            const V a = L::load (x + 4 * h);
            const V b = L::load (x + 8 + 4 * h);
            re[h] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            im[h] = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        }
    }

    void putTogether (float* out, const V* re, const V* im) noexcept
    {
        for (int h = 0; h < 2; ++h)
        {
            L::store (out + 4 * h, _mm_unpacklo_ps (re[h], im[h]));
            L::store (out + 8 + 4 * h, _mm_unpackhi_ps (re[h], im[h]));
        }
    }
#endif

    // acc += x * h for one step of bins, as (xr hr - xi hi, xr hi + xi hr).
    void multiplyAdd (V xr, V xi, const float* hRe, const float* hIm, float* accRe, float* accIm) noexcept
    {
        const V hr = L::load (hRe);
        const V hi = L::load (hIm);
        const V re = L::sub (L::mul (xr, hr), L::mul (xi, hi));
        const V im = L::add (L::mul (xr, hi), L::mul (xi, hr));
        L::store (accRe, L::add (L::load (accRe), re));
        L::store (accIm, L::add (L::load (accIm), im));
    }

    void accumulatePartitionsKernel (const float* delayLine, int slot, int partitionCount, const float* splitA,
                                     const float* splitB, float* accA, float* accB, float* work, int firstBin,
                                     int endBin, int firstPartition, int endPartition) noexcept
    {
        float* aRe = work;
        float* aIm = work + kBins;
        float* bRe = work + 2 * kBins;
        float* bIm = work + 3 * kBins;
        for (int part = 0; part < 4; ++part)
            for (int i = firstBin; i < endBin; i += L::kWidth)
                L::store (work + part * kBins + i, L::zero());

        const int p = partitionCount;
        for (int j = firstPartition; j < endPartition; ++j)
        {
            const float* x = delayLine + static_cast<long> ((slot + p - j + 1) % p) * (2 * kBins);
            const float* ha = splitA + static_cast<long> (j) * kSplitSpectrumFloats;
            const float* hb = splitB + static_cast<long> (j) * kSplitSpectrumFloats;
            // The next partition's data is fetched while this one is used: the spectra are too large
            // for the second-level cache, and each 4 KB page would otherwise start cold.
            const int next = j + 1 < endPartition ? j + 1 : j;
            const char* nextX = reinterpret_cast<const char*> (delayLine + static_cast<long> ((slot + p - next + 1) % p) * (2 * kBins));
            const char* nextA = reinterpret_cast<const char*> (splitA + static_cast<long> (next) * kSplitSpectrumFloats);
            const char* nextB = reinterpret_cast<const char*> (splitB + static_cast<long> (next) * kSplitSpectrumFloats);
            for (int bin = firstBin; bin < endBin; bin += kStepBins)
            {
                if (bin % 16 == 0) // one cache line of each stream per 16 bins
                {
                    _mm_prefetch (nextX + 8 * bin, _MM_HINT_T0);
                    _mm_prefetch (nextX + 8 * bin + 64, _MM_HINT_T0);
                    _mm_prefetch (nextA + 4 * bin, _MM_HINT_T0);
                    _mm_prefetch (nextA + 4 * bin + 4 * kBins, _MM_HINT_T0);
                    _mm_prefetch (nextB + 4 * bin, _MM_HINT_T0);
                    _mm_prefetch (nextB + 4 * bin + 4 * kBins, _MM_HINT_T0);
                }
                V xr[kStepVectors], xi[kStepVectors];
                takeApart (x + 2 * bin, xr, xi);
                for (int v = 0; v < kStepVectors; ++v)
                {
                    const int at = bin + v * L::kWidth;
                    multiplyAdd (xr[v], xi[v], ha + at, ha + kBins + at, aRe + at, aIm + at);
                    multiplyAdd (xr[v], xi[v], hb + at, hb + kBins + at, bRe + at, bIm + at);
                }
            }
        }

        for (int bin = firstBin; bin < endBin; bin += kStepBins)
        {
            V re[kStepVectors], im[kStepVectors];
            for (int v = 0; v < kStepVectors; ++v)
            {
                re[v] = L::load (aRe + bin + v * L::kWidth);
                im[v] = L::load (aIm + bin + v * L::kWidth);
            }
            putTogether (accA + 2 * bin, re, im);
            for (int v = 0; v < kStepVectors; ++v)
            {
                re[v] = L::load (bRe + bin + v * L::kWidth);
                im[v] = L::load (bIm + bin + v * L::kWidth);
            }
            putTogether (accB + 2 * bin, re, im);
        }
    }
} // namespace
} // namespace velmora::simd
