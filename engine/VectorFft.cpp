/*
 * Repacks an Fft's twiddle factors into per-stage tables for the vector kernels that SimdLevel
 * selects; prepare must run before any transform. Forward and inverse share the Fft's bit-reversal
 * table and differ only in the imaginary table, conjugated for the inverse, which inverse alone
 * then scales by 1/n.
 */
#include "VectorFft.h"

#include "simd/FftKernels.h"

namespace velmora
{
void VectorFft::prepare (const Fft& transform)
{
    fft = &transform;
    const int n = transform.size;
    // Stages of 1, 2, 4 … n/2 butterflies hold n - 1 factors in all, two floats each; a size of 1
    // still gets two floats.
    const auto floats = static_cast<std::size_t> (2 * (n > 1 ? n - 1 : 1));
    twiddleRe.assign (floats);
    twiddleIm.assign (floats);
    twiddleImConj.assign (floats);
    for (int half = 1; half < n; half <<= 1)
    {
        const int stride = n / (2 * half);
        for (int k = 0; k < half; ++k)
        {
            const std::complex<float> w = transform.twiddles[static_cast<std::size_t> (k * stride)];
            // Stage half starts at factor half - 1, e.g. for n = 8 the stage of 2 butterflies
            // fills slots 2..5 with twiddles 0 and 2 (stride 2); each part is written twice to
            // line up with interleaved real and imaginary floats.
            const auto slot = static_cast<std::size_t> (2 * (half - 1 + k));
            twiddleRe.data()[slot] = twiddleRe.data()[slot + 1] = w.real();
            twiddleIm.data()[slot] = twiddleIm.data()[slot + 1] = w.imag();
            twiddleImConj.data()[slot] = twiddleImConj.data()[slot + 1] = -w.imag();
        }
    }
}

void VectorFft::forward (std::complex<float>* data, SimdLevel level) const noexcept
{
    simd::fftKernels (level).transform (reinterpret_cast<float*> (data), fft->bitReverse.data(), twiddleRe.data(),
                                        twiddleIm.data(), fft->size);
}

void VectorFft::inverse (std::complex<float>* data, SimdLevel level) const noexcept
{
    const simd::FftKernels& kernels = simd::fftKernels (level);
    kernels.transform (reinterpret_cast<float*> (data), fft->bitReverse.data(), twiddleRe.data(), twiddleImConj.data(), fft->size);
    kernels.scale (reinterpret_cast<float*> (data), fft->size, 1.0f / static_cast<float> (fft->size));
}

void VectorFft::forward (const std::complex<float>* source, std::complex<float>* out, SimdLevel level) const noexcept
{
    simd::fftKernels (level).transformFrom (reinterpret_cast<const float*> (source), reinterpret_cast<float*> (out),
                                            fft->bitReverse.data(), twiddleRe.data(), twiddleIm.data(), fft->size);
}

void VectorFft::inverseUnscaled (const std::complex<float>* source, std::complex<float>* out, SimdLevel level) const noexcept
{
    simd::fftKernels (level).transformFrom (reinterpret_cast<const float*> (source), reinterpret_cast<float*> (out),
                                            fft->bitReverse.data(), twiddleRe.data(), twiddleImConj.data(), fft->size);
}
} // namespace velmora
