#pragma once

#include "../SimdLevel.h"

namespace velmora::simd
{
// The radix-2 transform of Fft.h computed with vector units: the same bit-reversal permutation and
// the same butterflies, t = w x d (as (wr dr - wi di, wr di + wi dr)), u + t and u - t, each
// value computed with exactly the operations of the scalar transform.
//
// The twiddle factors come stage by stage, duplicated into both floats of a complex slot: for the
// stage of width b (half h = b / 2) the factors w(k) = twiddles[k n / b], k = 0 ... h - 1, stand at
// complex slots h - 1 + k, their real parts in `twiddleRe` (as wr, wr) and their imaginary parts in
// `twiddleIm` (as wi, wi; negated for the inverse transform). Both hold n - 1 complex slots.
struct FftKernels
{
    // In place on n interleaved complex values (n a power of two, at least 2).
    void (*transform) (float* data, const int* bitReverse, const float* twiddleRe, const float* twiddleIm, int n) noexcept;
    // The same transform of n values at source (left as they are) into data (n at least 8).
    void (*transformFrom) (const float* source, float* data, const int* bitReverse, const float* twiddleRe, const float* twiddleIm,
                           int n) noexcept;

    // Every float of n complex values times `factor`.
    void (*scale) (float* data, int n, float factor) noexcept;
};

extern const FftKernels kFftKernelsSse2;
extern const FftKernels kFftKernelsAvx2;
extern const FftKernels kFftKernelsAvx512;

// The kernels of a level (the caller makes sure the processor supports it).
const FftKernels& fftKernels (SimdLevel level) noexcept;
} // namespace velmora::simd
