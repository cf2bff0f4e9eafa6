#pragma once

#include "../SimdLevel.h"

namespace velmora::simd
{
// The vector kernel of the 63-tap half-band decimator, one per instruction-set level.
//
// decimate: n (1 to 32) outputs of a 63-tap filter that keeps every second sample of x:
// out[i] = sum over k = 0 ... 62 of taps[k] * x[2i + 1 + k], summed from k = 0 up, where x is the
// 62 inputs before the call, oldest first, followed by the call's 2n inputs. The kernel takes x
// apart into its even samples (even[m] = x[2m]) and its odd ones (odd[m] = x[2m + 1]); both hold
// 31 + n values and readable zeros up to 31 + 48. out has room for 48 values.
using DecimateKernel = void (*) (const float* even, const float* odd, const float* taps, float* out, int n) noexcept;

extern const DecimateKernel kDecimateSse2;
extern const DecimateKernel kDecimateAvx2;
extern const DecimateKernel kDecimateAvx512;

// The kernel of a level (the caller makes sure the processor supports it).
DecimateKernel decimateKernel (SimdLevel level) noexcept;
} // namespace velmora::simd
