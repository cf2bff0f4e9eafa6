/*
 * Builds the bit-reversal and twiddle tables once in init, then runs one in-place iterative
 * radix-2 transform that forward and inverse share. The inverse differs only in conjugating each
 * twiddle and scaling by 1/size afterwards. init must run before either transform, and every data
 * pointer must hold size values.
 */
#include "Fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace velmora
{
std::size_t nextPowerOfTwo (std::size_t n) noexcept
{
    // Starting at 1 makes n = 0 give 1; n = 5 doubles through 1, 2, 4 to 8.
    std::size_t m = 1;
    while (m < n)
        m <<= 1;
    return m;
}

void Fft::init (int n)
{
    // A size of zero or below leaves both tables empty, and the transform loops then do nothing.
    size = n > 0 ? n : 0;
    bitReverse.assign (static_cast<std::size_t> (size), 0);
    twiddles.assign (static_cast<std::size_t> (size / 2), {});
    if (size == 0)
        return;

    // log2 is exact for a power of two; size 1 gives 0 bits and keeps the single entry at 0.
    const int bits = static_cast<int> (std::log2 (static_cast<double> (size)));
    if (bits >= 1)
    {
        for (int i = 0; i < size; ++i)
        {
            int reversed = 0;
            for (int b = 0; b < bits; ++b)
                reversed |= ((i >> b) & 1) << (bits - 1 - b);
            bitReverse[static_cast<std::size_t> (i)] = reversed;
        }
    }

    for (int k = 0; k < size / 2; ++k)
    {
        const double angle = static_cast<double> (k) * (-2.0 * std::numbers::pi) / static_cast<double> (size);
        // The angle is rounded to float before cos and sin, so the table holds the float functions
        // of the float angle.
        const float a = static_cast<float> (angle);
        twiddles[static_cast<std::size_t> (k)] = { std::cos (a), std::sin (a) };
    }
}

template <bool conjugate>
void Fft::transform (std::complex<float>* data) const noexcept
{
    const int n = size;
    for (int i = 0; i < n; ++i)
    {
        const int j = bitReverse[static_cast<std::size_t> (i)];
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    const std::complex<float>* table = twiddles.data();
    for (int width = 2; width <= n; width <<= 1)
    {
        const int half = width / 2;
        // The twiddle index steps by n / width: with n = 8 and width 4, the butterflies use
        // table[0] and table[2], and only the final width n uses every entry.
        const int stride = n / width;
        for (int g = 0; g < n; g += width)
        {
            for (int k = 0; k < half; ++k)
            {
                std::complex<float> w = table[k * stride];
                if constexpr (conjugate)
                    w = { w.real(), -w.imag() };
                const std::complex<float> t = multiplyComplex (w, data[g + k + half]);
                const std::complex<float> u = data[g + k];
                data[g + k] = { u.real() + t.real(), u.imag() + t.imag() };
                data[g + k + half] = { u.real() - t.real(), u.imag() - t.imag() };
            }
        }
    }
}

void Fft::forward (std::complex<float>* data) const noexcept
{
    transform<false> (data);
}

void Fft::inverse (std::complex<float>* data) const noexcept
{
    transform<true> (data);
    // Without this 1/size, forward followed by inverse would return the input times size.
    const float scale = 1.0f / static_cast<float> (size);
    for (int i = 0; i < size; ++i)
        data[i] = { data[i].real() * scale, data[i].imag() * scale };
}
} // namespace velmora
