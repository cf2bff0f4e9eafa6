/*
 * Checks the Fft class against its own tables and against a direct DFT computed in double. Each
 * test calls init(n) before forward or inverse, which transform the buffer in place. init fills
 * the bit-reversal permutation and n/2 twiddles of e^(-2πik/n), and inverse carries the 1/n
 * scaling, since it is compared with the direct sum divided by n.
 */
#include "Fft.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

using velmora::Fft;

namespace
{
std::vector<std::complex<float>> randomComplex (int n, unsigned seed)
{
    // Separate seeds, seed and seed + 1000, keep the real and imaginary parts from being the same
    // sequence.
    const std::vector<float> re = velmora::test::randomSignal (static_cast<std::size_t> (n), seed);
    const std::vector<float> im = velmora::test::randomSignal (static_cast<std::size_t> (n), seed + 1000);
    std::vector<std::complex<float>> data (static_cast<std::size_t> (n));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = { re[i], im[i] };
    return data;
}

// Direct DFT in double: sign -1 for the forward transform, +1 (and 1/n) for the inverse.
std::vector<std::complex<double>> directDft (const std::vector<std::complex<float>>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> roots (n);
    for (std::size_t i = 0; i < n; ++i)
        roots[i] = std::polar (1.0, sign * 2.0 * std::numbers::pi * static_cast<double> (i) / static_cast<double> (n));
    std::vector<std::complex<double>> out (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
            sum += std::complex<double> (x[i]) * roots[(k * i) % n];
        out[k] = sign > 0 ? sum / static_cast<double> (n) : sum;
    }
    return out;
}

double largestError (const std::vector<std::complex<float>>& actual, const std::vector<std::complex<double>>& expected)
{
    double error = 0.0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        error = std::max (error, std::abs (std::complex<double> (actual[i]) - expected[i]));
    return error;
}
} // namespace

TEST (Fft, TablesOfEightPoints)
{
    Fft fft;
    fft.init (8);
    EXPECT_EQ (fft.size, 8);
    // Three-bit reversal: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110 = 6.
    EXPECT_EQ (fft.bitReverse, (std::vector<int> { 0, 4, 2, 6, 1, 5, 3, 7 }));
    ASSERT_EQ (fft.twiddles.size(), 4u);
    const float r = std::sqrt (0.5f);
    const std::complex<float> expected[] { { 1.0f, 0.0f }, { r, -r }, { 0.0f, -1.0f }, { -r, -r } };
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (fft.twiddles[k].real(), expected[k].real(), 1e-7f) << k;
        EXPECT_NEAR (fft.twiddles[k].imag(), expected[k].imag(), 1e-7f) << k;
    }
}

TEST (Fft, SizeOneIsTheIdentity)
{
    Fft fft;
    fft.init (1);
    EXPECT_EQ (fft.bitReverse, std::vector<int> { 0 });
    // With one point there are no butterflies, so both directions leave the value exactly as it
    // was.
    EXPECT_TRUE (fft.twiddles.empty());
    std::complex<float> x { 0.25f, -3.0f };
    fft.forward (&x);
    EXPECT_EQ (x, std::complex<float> (0.25f, -3.0f));
    fft.inverse (&x);
    EXPECT_EQ (x, std::complex<float> (0.25f, -3.0f));
}

TEST (Fft, ImpulseGivesExactlyFlatSpectrum)
{
    Fft fft;
    fft.init (512);
    std::vector<std::complex<float>> data (512);
    data[0] = { 1.0f, 0.0f };
    fft.forward (data.data());
    // Each bin is 1 plus products with zeros, and those add no rounding, so exact equality holds.
    for (const auto& z : data)
        ASSERT_EQ (z, std::complex<float> (1.0f, 0.0f));
}

class FftSizes : public ::testing::TestWithParam<int>
{
};

TEST_P (FftSizes, ForwardAndInverseMatchTheDirectTransform)
{
    const int n = GetParam();
    Fft fft;
    fft.init (n);
    const std::vector<std::complex<float>> input = randomComplex (n, 7u + static_cast<unsigned> (n));

    // Single-precision butterflies: the error grows with log2(n) and the magnitude sqrt(n).
    const double tolerance = 4e-7 * std::sqrt (static_cast<double> (n)) * (std::log2 (static_cast<double> (n)) + 1.0);

    std::vector<std::complex<float>> forward = input;
    fft.forward (forward.data());
    EXPECT_LT (largestError (forward, directDft (input, -1)), tolerance);

    std::vector<std::complex<float>> inverse = input;
    fft.inverse (inverse.data());
    // The inverse output is scaled by 1/n, so its allowed error shrinks by the same factor.
    EXPECT_LT (largestError (inverse, directDft (input, +1)), tolerance / n);

    // Round trip.
    fft.inverse (forward.data());
    std::vector<std::complex<double>> original (input.begin(), input.end());
    // After the round trip the values are back at input scale, so there is no sqrt(n) factor: n =
    // 4096 allows 5.2e-6.
    EXPECT_LT (largestError (forward, original), 4e-7 * (std::log2 (static_cast<double> (n)) + 1.0));
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FftSizes, ::testing::Values (2, 4, 8, 64, 512, 4096));
