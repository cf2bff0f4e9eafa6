#pragma once

#include "AlignedBuffer.h"
#include "Fft.h"
#include "SimdLevel.h"

#include <complex>

namespace velmora
{
// The transforms of an Fft computed with vector kernels (simd/FftKernels.h): the same results bit
// for bit, from twiddle tables laid out stage by stage.
class VectorFft
{
public:
    // Builds the tables from a prepared transform, which must outlive this object. Allocates.
    void prepare (const Fft& transform);

    // Fft::forward and Fft::inverse.
    void forward (std::complex<float>* data, SimdLevel level) const noexcept;
    void inverse (std::complex<float>* data, SimdLevel level) const noexcept;

    // Fft::forward of the values at source into out, and Fft::inverse before its scaling likewise
    // (a size of at least 8; source and out apart).
    void forward (const std::complex<float>* source, std::complex<float>* out, SimdLevel level) const noexcept;
    void inverseUnscaled (const std::complex<float>* source, std::complex<float>* out, SimdLevel level) const noexcept;

private:
    const Fft* fft = nullptr;
    AlignedFloats twiddleRe;      // per stage, each factor's real part twice
    AlignedFloats twiddleIm;      // imaginary parts, likewise
    AlignedFloats twiddleImConj;  // imaginary parts negated, for the inverse
};
} // namespace velmora
