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
    constexpr int kBins = 512;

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

    // Bins per step of the partition loop, taken apart into the split layout and put back together.
    constexpr int kStepBins = Isa::kSplitBins;
    constexpr int kStepVectors = Isa::kSplitVectors;

    // acc += x * h for one step of bins, as (xr hr - xi hi, xr hi + xi hr).
    void multiplyAdd (V xr, V xi, const float* hRe, const float* hIm, float* accRe, float* accIm) noexcept
    {
        const V hr = Isa::load (hRe);
        const V hi = Isa::load (hIm);
        const V re = Isa::sub (Isa::mul (xr, hr), Isa::mul (xi, hi));
        const V im = Isa::add (Isa::mul (xr, hi), Isa::mul (xi, hr));
        Isa::store (accRe, Isa::add (Isa::load (accRe), re));
        Isa::store (accIm, Isa::add (Isa::load (accIm), im));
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
            for (int i = firstBin; i < endBin; i += Isa::kWidth)
                Isa::store (work + part * kBins + i, Isa::zero());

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
                    prefetch (nextX + 8 * bin);
                    prefetch (nextX + 8 * bin + 64);
                    prefetch (nextA + 4 * bin);
                    prefetch (nextA + 4 * bin + 4 * kBins);
                    prefetch (nextB + 4 * bin);
                    prefetch (nextB + 4 * bin + 4 * kBins);
                }
                V xr[kStepVectors], xi[kStepVectors];
                Isa::toSplit (x + 2 * bin, xr, xi);
                for (int v = 0; v < kStepVectors; ++v)
                {
                    const int at = bin + v * Isa::kWidth;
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
                re[v] = Isa::load (aRe + bin + v * Isa::kWidth);
                im[v] = Isa::load (aIm + bin + v * Isa::kWidth);
            }
            Isa::fromSplit (accA + 2 * bin, re, im);
            for (int v = 0; v < kStepVectors; ++v)
            {
                re[v] = Isa::load (bRe + bin + v * Isa::kWidth);
                im[v] = Isa::load (bIm + bin + v * Isa::kWidth);
            }
            Isa::fromSplit (accB + 2 * bin, re, im);
        }
    }
} // namespace
} // namespace velmora::simd
