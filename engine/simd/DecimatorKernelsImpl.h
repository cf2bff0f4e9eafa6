#pragma once

// The decimator's kernel, written once over the vector of the level the including file is compiled
// for (LevelIsa.h). Included only by DecimatorKernels<Level>.cpp.

#include "DecimatorKernels.h"
#include "LevelIsa.h"

namespace velmora::simd
{
namespace
{
    using V = Isa::F;

    // Taps 0 ... 62: the even ones meet the odd input samples, the odd ones the even samples.
    template <int vectors>
    void decimateRun (const float* even, const float* odd, const float* taps, float* out) noexcept
    {
        V acc[vectors];
        for (int v = 0; v < vectors; ++v)
            acc[v] = Isa::zero();
        for (int q = 0; q < 32; ++q)
        {
            const V t0 = Isa::set1 (taps[2 * q]);
            for (int v = 0; v < vectors; ++v)
                acc[v] = Isa::add (acc[v], Isa::mul (t0, Isa::load (odd + q + v * Isa::kWidth)));
            if (q == 31)
                break;
            const V t1 = Isa::set1 (taps[2 * q + 1]);
            for (int v = 0; v < vectors; ++v)
                acc[v] = Isa::add (acc[v], Isa::mul (t1, Isa::load (even + q + 1 + v * Isa::kWidth)));
        }
        for (int v = 0; v < vectors; ++v)
            Isa::store (out + v * Isa::kWidth, acc[v]);
    }

    void decimateKernelBody (const float* even, const float* odd, const float* taps, float* out, int n) noexcept
    {
        constexpr int kRun = 4 * Isa::kWidth;
        for (int start = 0; start < n; start += kRun)
        {
            const int vectors = (n - start + Isa::kWidth - 1) / Isa::kWidth;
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
