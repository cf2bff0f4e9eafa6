#pragma once

// The bisection kernel, written once over the double vector of the level the including file is
// compiled for (LevelIsa.h). Included only by DesignKernels<Level>.cpp.

#include "DesignKernels.h"
#include "LevelIsa.h"

namespace velmora::simd
{
namespace
{
    using D = Isa::Doubles;

    // How far apart the squares of q and rho must be for the comparison to be told from them alone.
    // q is sqrt (A) / sqrt (B) rounded three times, within 4e-16 of its true value relative; A < B
    // rho^2 (1 - 1e-12), with the products' own roundings, puts the true q below rho (1 - 4e-13),
    // a thousand times beyond what those roundings can close, so q <= rho; A > B rho^2 (1 + 1e-12)
    // likewise puts q above rho. Only steps with a lane closer than that (or not a number) need the
    // roots.
    constexpr double kSquareMargin = 1e-12;

    // Two groups of lanes at a time, so that one group's square roots and division overlap the
    // other's. (lo + hi) / 2 is taken as (lo + hi) x 0.5, which is the same number. A step whose
    // lanes all lie clearly on one side of rho decides from the squares, without the roots: most of
    // the fifty steps, until m comes close to where q crosses rho.
    void bisectKernelBody (const double* rho, double c1, double c2, double* pole, int count) noexcept
    {
        const D::V one = D::set1 (1.0);
        const D::V two = D::set1 (2.0);
        const D::V half = D::set1 (0.5);
        const D::V cosine1 = D::set1 (c1);
        const D::V cosine2 = D::set1 (c2);
        const D::V below = D::set1 (1.0 - kSquareMargin);
        const D::V above = D::set1 (1.0 + kSquareMargin);
        constexpr int kGroups = 2;
        for (int start = 0; start < count; start += kGroups * D::kWidth)
        {
            D::V lo[kGroups], hi[kGroups], target[kGroups], squareLow[kGroups], squareHigh[kGroups];
            for (int g = 0; g < kGroups; ++g)
            {
                lo[g] = D::set1 (-0.999);
                hi[g] = D::set1 (0.0);
                target[g] = D::load (rho + start + g * D::kWidth);
                const D::V square = D::mul (target[g], target[g]);
                squareLow[g] = D::mul (square, below);
                squareHigh[g] = D::mul (square, above);
            }
            for (int step = 0; step < 50; ++step)
            {
                for (int g = 0; g < kGroups; ++g)
                {
                    const D::V m = D::mul (D::add (lo[g], hi[g]), half);
                    const D::V mm = D::mul (m, m);
                    const D::V twoM = D::mul (two, m);
                    const D::V upper = D::add (D::add (mm, D::mul (twoM, cosine1)), one);
                    const D::V lower = D::add (D::add (mm, D::mul (twoM, cosine2)), one);
                    const D::V clearlyBelow = D::mul (lower, squareLow[g]);
                    if (D::allOutside (upper, clearlyBelow, D::mul (lower, squareHigh[g])))
                        D::choose (upper, clearlyBelow, m, lo[g], hi[g]);
                    else
                        D::choose (D::div (D::sqrt (upper), D::sqrt (lower)), target[g], m, lo[g], hi[g]);
                }
            }
            for (int g = 0; g < kGroups; ++g)
                D::store (pole + start + g * D::kWidth, D::mul (D::add (lo[g], hi[g]), half));
        }
    }
} // namespace
} // namespace velmora::simd
