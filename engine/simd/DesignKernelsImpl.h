#pragma once

// The bisection kernel, written once over the double vector of the level the including file is
// compiled for (Lanes.h). Included only by DesignKernels<Level>.cpp.

#include "DesignKernels.h"
#include "Lanes.h"

namespace velmora::simd
{
namespace
{
    using D = DoubleLanes;

    // Two groups of lanes at a time, so that one group's square roots and division overlap the
    // other's. (lo + hi) / 2 is taken as (lo + hi) x 0.5, which is the same number.
    void bisectKernelBody (const double* rho, double c1, double c2, double* pole, int count) noexcept
    {
        const D::V one = D::broadcast (1.0);
        const D::V two = D::broadcast (2.0);
        const D::V half = D::broadcast (0.5);
        const D::V cosine1 = D::broadcast (c1);
        const D::V cosine2 = D::broadcast (c2);
        constexpr int kGroups = 2;
        for (int start = 0; start < count; start += kGroups * D::kWidth)
        {
            D::V lo[kGroups], hi[kGroups], target[kGroups];
            for (int g = 0; g < kGroups; ++g)
            {
                lo[g] = D::broadcast (-0.999);
                hi[g] = D::broadcast (0.0);
                target[g] = D::load (rho + start + g * D::kWidth);
            }
            for (int step = 0; step < 50; ++step)
            {
                for (int g = 0; g < kGroups; ++g)
                {
                    const D::V m = D::mul (D::add (lo[g], hi[g]), half);
                    const D::V mm = D::mul (m, m);
                    const D::V twoM = D::mul (two, m);
                    const D::V upper = D::sqrt (D::add (D::add (mm, D::mul (twoM, cosine1)), one));
                    const D::V lower = D::sqrt (D::add (D::add (mm, D::mul (twoM, cosine2)), one));
                    D::choose (D::div (upper, lower), target[g], m, lo[g], hi[g]);
                }
            }
            for (int g = 0; g < kGroups; ++g)
                D::store (pole + start + g * D::kWidth, D::mul (D::add (lo[g], hi[g]), half));
        }
    }
} // namespace
} // namespace velmora::simd
