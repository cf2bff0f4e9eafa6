#pragma once

// The decimator's kernel, written once over the vector of the level the including file is compiled
// for (Lanes.h). Included only by DecimatorKernels<Level>.cpp.

#include "DecimatorKernels.h"
#include "Lanes.h"

namespace velmora::simd
{
namespace
{
    using L = Lanes;
    using V = L::V;

    // Taps 0 ... 62: the even ones meet the odd input samples, the odd ones the even samples.
    template <int vectors>
    void decimateRun (const float* even, const float* odd, const float* taps, float* out) noexcept
    {
        V acc[vectors];
        for (int v = 0; v < vectors; ++v)
            acc[v] = L::zero();
        for (int q = 0; q < 32; ++q)
        {
            const V t0 = L::broadcast (taps[2 * q]);
            for (int v = 0; v < vectors; ++v)
                acc[v] = L::add (acc[v], L::mul (t0, L::load (odd + q + v * L::kWidth)));
            if (q == 31)
                break;
            const V t1 = L::broadcast (taps[2 * q + 1]);
            for (int v = 0; v < vectors; ++v)
                acc[v] = L::add (acc[v], L::mul (t1, L::load (even + q + 1 + v * L::kWidth)));
        }
        for (int v = 0; v < vectors; ++v)
            L::store (out + v * L::kWidth, acc[v]);
    }

    void decimateKernelBody (const float* even, const float* odd, const float* taps, float* out, int n) noexcept
    {
        constexpr int kRun = 4 * L::kWidth;
        for (int start = 0; start < n; start += kRun)
        {
            const int vectors = (n - start + L::kWidth - 1) / L::kWidth;
            switch (vectors)
            {
                case 1: decimateRun<1> (even + start, odd + start, taps, out + start); break;
                case 2: decimateRun<2> (even + start, odd + start, taps, out + start); break;
                case 3: decimateRun<3> (even + start, odd + start, taps, out + start); break;
                default: decimateRun<4> (even + start, odd + start, taps, out + start); break;
            }
        }
    }
} // namespace
} // namespace velmora::simd
