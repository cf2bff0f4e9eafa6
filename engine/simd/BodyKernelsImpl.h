#pragma once

// The body convolver's kernels, written once over the vector of the level the including file is
// compiled for (LevelIsa.h). Included only by BodyKernels<Level>.cpp.

#include "BodyKernels.h"
#include "LevelIsa.h"

namespace velmora::simd
{
namespace
{
    using V = Isa::F;

    constexpr int kHeadTaps = 256;

    // vectors lanes of outputs per filter, accumulated in registers over all taps.
    template <int vectors>
    void headRun (const float* window, const float* headA, const float* headB, float* outA, float* outB) noexcept
    {
        V a[vectors], b[vectors];
        for (int v = 0; v < vectors; ++v)
            a[v] = b[v] = Isa::zero();
        for (int j = 0; j < kHeadTaps; ++j)
        {
            const V ta = Isa::set1 (headA[j]);
            const V tb = Isa::set1 (headB[j]);
            const float* x = window + (kHeadTaps - 1) - j;
            for (int v = 0; v < vectors; ++v)
            {
                const V input = Isa::load (x + v * Isa::kWidth);
                a[v] = Isa::add (a[v], Isa::mul (ta, input));
                b[v] = Isa::add (b[v], Isa::mul (tb, input));
            }
        }
        for (int v = 0; v < vectors; ++v)
        {
            Isa::store (outA + v * Isa::kWidth, a[v]);
            Isa::store (outB + v * Isa::kWidth, b[v]);
        }
    }

    void convolveHeadsKernel (const float* window, const float* headA, const float* headB, float* outA, float* outB, int n) noexcept
    {
        // At most four vectors per filter at a time, so that both filters' sums stay in registers.
        constexpr int kRun = 4 * Isa::kWidth;
        for (int start = 0; start < n; start += kRun)
        {
            const int vectors = (n - start + Isa::kWidth - 1) / Isa::kWidth;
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

    // The complex values of one vector's worth of bins, interleaved at x, into a vector of real and
    // one of imaginary parts, in bin order; and back.
    void deinterleave (const float* x, V& re, V& im) noexcept
    {
#if defined(__AVX512F__)
        const __m512i even = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odd = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        const V a = Isa::load (x);
        const V b = Isa::load (x + 16);
        re = _mm512_permutex2var_ps (a, even, b);
        im = _mm512_permutex2var_ps (a, odd, b);
#elif defined(__AVX2__)
        // The shuffles work within halves: (0 1 4 5 | 2 3 6 7), then the middle pairs change places.
        const V a = Isa::load (x);
        const V b = Isa::load (x + 8);
        re = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))), _MM_SHUFFLE (3, 1, 2, 0)));
        im = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))), _MM_SHUFFLE (3, 1, 2, 0)));
#else
        const V a = Isa::load (x);
        const V b = Isa::load (x + 4);
        re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
#endif
    }

    void interleave (float* out, V re, V im) noexcept
    {
#if defined(__AVX512F__)
        const __m512i low = _mm512_setr_epi32 (0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i high = _mm512_setr_epi32 (8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        Isa::store (out, _mm512_permutex2var_ps (re, low, im));
        Isa::store (out + 16, _mm512_permutex2var_ps (re, high, im));
#elif defined(__AVX2__)
        const V low = _mm256_unpacklo_ps (re, im);  // bins 0, 1 | 4, 5
        const V high = _mm256_unpackhi_ps (re, im); // bins 2, 3 | 6, 7
        Isa::store (out, _mm256_permute2f128_ps (low, high, 0x20));
        Isa::store (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
#else
        Isa::store (out, _mm_unpacklo_ps (re, im));
        Isa::store (out + 4, _mm_unpackhi_ps (re, im));
#endif
    }

    void storeSpectrumKernel (const float* spectrum, float* delayLine, int slot, int slots) noexcept
    {
        for (int chunk = 0; chunk < kChunks; ++chunk)
        {
            float* out = delayLine + static_cast<long> (chunk * slots + slot) * kSlotChunkFloats;
            for (int lane = 0; lane < kChunkBins; lane += Isa::kWidth)
            {
                V re, im;
                deinterleave (spectrum + 2 * (chunk * kChunkBins + lane), re, im);
                Isa::store (out + lane, re);
                Isa::store (out + kChunkBins + lane, im);
            }
        }
    }

    // Bins taken through all partitions at a time: as many as keep both responses' sums in registers.
    constexpr int kPassBins = Isa::kWidth >= 8 ? 16 : 8;
    constexpr int kPassVectors = kPassBins / Isa::kWidth;
    static_assert (kChunkBins % kPassBins == 0);

    // sum += x * h for one vector of bins, as (xr hr - xi hi, xr hi + xi hr).
    void multiplyAdd (V xr, V xi, const float* h, V& sumRe, V& sumIm) noexcept
    {
        const V hr = Isa::load (h);
        const V hi = Isa::load (h + kChunkBins);
        sumRe = Isa::add (sumRe, Isa::sub (Isa::mul (xr, hr), Isa::mul (xi, hi)));
        sumIm = Isa::add (sumIm, Isa::add (Isa::mul (xr, hi), Isa::mul (xi, hr)));
    }

    void accumulatePartitionsKernel (const float* delayLine, int slot, int partitionCount, const float* responses, float* accA,
                                     float* accB, int firstBin, int endBin, int firstPartition, int endPartition, bool downwards) noexcept
    {
        const int p = partitionCount;
        const int passes = (endBin - firstBin) / kPassBins;
        for (int pass = 0; pass < passes; ++pass)
        {
            const int bin = downwards ? endBin - (pass + 1) * kPassBins : firstBin + pass * kPassBins;
            const int chunk = bin / kChunkBins;
            const int lane = bin % kChunkBins;
            const float* xChunk = delayLine + static_cast<long> (chunk) * p * kSlotChunkFloats + lane;
            const float* hChunk = responses + static_cast<long> (chunk) * p * kResponseChunkFloats + lane;

            V aRe[kPassVectors], aIm[kPassVectors], bRe[kPassVectors], bIm[kPassVectors];
            for (int v = 0; v < kPassVectors; ++v)
                aRe[v] = aIm[v] = bRe[v] = bIm[v] = Isa::zero();

            // Partition j meets slot (slot - j + 1) mod p: the slots are walked downwards.
            int inputSlot = (slot + p - firstPartition + 1) % p;
            for (int j = firstPartition; j < endPartition; ++j)
            {
                const float* x = xChunk + static_cast<long> (inputSlot) * kSlotChunkFloats;
                const float* h = hChunk + static_cast<long> (j) * kResponseChunkFloats;
                for (int v = 0; v < kPassVectors; ++v)
                {
                    const V xr = Isa::load (x + v * Isa::kWidth);
                    const V xi = Isa::load (x + kChunkBins + v * Isa::kWidth);
                    multiplyAdd (xr, xi, h + v * Isa::kWidth, aRe[v], aIm[v]);
                    multiplyAdd (xr, xi, h + 2 * kChunkBins + v * Isa::kWidth, bRe[v], bIm[v]);
                }
                inputSlot = inputSlot == 0 ? p - 1 : inputSlot - 1;
            }

            for (int v = 0; v < kPassVectors; ++v)
            {
                interleave (accA + 2 * (bin + v * Isa::kWidth), aRe[v], aIm[v]);
                interleave (accB + 2 * (bin + v * Isa::kWidth), bRe[v], bIm[v]);
            }
        }
    }
} // namespace
} // namespace velmora::simd
