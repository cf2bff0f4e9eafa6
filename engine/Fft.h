#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace velmora
{
// Product of two complex numbers in single precision, (ac - bd, ad + bc), written out so that
// the result never depends on how a library implements complex multiplication.
inline std::complex<float> multiplyComplex (std::complex<float> a, std::complex<float> b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// The smallest power of two that is at least n, and at least 1.
std::size_t nextPowerOfTwo (std::size_t n) noexcept;

// Radix-2 complex transform in single precision. The exact arithmetic (table construction,
// butterfly order) is part of the engine's behaviour: the body responses and the body
// convolver are built on it.
class Fft
{
public:
    // Sets the size (a power of two) and builds both tables. Allocates.
    void init (int n);

    // In-place transform of size values, no scaling.
    void forward (std::complex<float>* data) const noexcept;

    // In-place transform with conjugated twiddles, then every value times 1/size.
    void inverse (std::complex<float>* data) const noexcept;

    int size = 0;
    std::vector<int> bitReverse;                 // size entries
    std::vector<std::complex<float>> twiddles;   // size / 2 entries: exp(-j 2 pi k / size)

private:
    template <bool conjugate>
    void transform (std::complex<float>* data) const noexcept;
};
} // namespace velmora
