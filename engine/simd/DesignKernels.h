#pragma once

#include "../SimdLevel.h"

namespace velmora::simd
{
// The loss-pole bisection of designString for many designs side by side, one design per double
// lane, each lane computing exactly the scalar steps: lo = -0.999, hi = 0; 50 times
// m = (lo + hi) / 2, q = sqrt (m m + 2 m c1 + 1) / sqrt (m m + 2 m c2 + 1), and lo = m when
// q <= rho, else hi = m; then pole = (lo + hi) / 2. rho and pole hold `count` values, rounded up to
// a multiple of 16 (the lanes past count are computed and ignored).
using BisectKernel = void (*) (const double* rho, double c1, double c2, double* pole, int count) noexcept;

extern const BisectKernel kBisectSse2;
extern const BisectKernel kBisectAvx2;
extern const BisectKernel kBisectAvx512;

// The kernel of a level (the caller makes sure the processor supports it).
BisectKernel bisectKernel (SimdLevel level) noexcept;
} // namespace velmora::simd
