/*
 * Checks BodyConvolver against what it must compute. The tests cover how many partitions prepare
 * makes from the longer of its two responses, and that both outputs match a direct
 * double-precision convolution. They also check that a unit impulse reproduces the taps wherever
 * it lands in a block. Other tests look at the internals: where tap 256 lands in the partition
 * spectra, that the tails stay zero with one partition, when the first partition step runs, and
 * that reset returns the convolver to its freshly prepared output bit for bit.
 */
#include "BodyConvolver.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using velmora::BodyConvolver;
namespace test = velmora::test;

namespace
{
struct Outputs
{
    std::vector<float> a, b;
};

// Feeds the input one sample per call, so index n of both outputs belongs to input sample n.
Outputs run (BodyConvolver& convolver, const std::vector<float>& input)
{
    Outputs out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (std::size_t n = 0; n < input.size(); ++n)
        convolver.process (input[n], out.a[n], out.b[n]);
    return out;
}

// Random taps with an L2 norm of about 0.6, like the body responses.
std::vector<float> randomResponse (std::size_t length, unsigned seed)
{
    // The max with 1 keeps a zero-length response from dividing by zero.
    return test::randomSignal (length, seed, 1.0f / std::sqrt (static_cast<float> (std::max<std::size_t> (length, 1))));
}
} // namespace

struct PartitionCase
{
    std::size_t lengthA, lengthB;
    int partitions;
};

class BodyConvolverPartitions : public ::testing::TestWithParam<PartitionCase>
{
};

TEST_P (BodyConvolverPartitions, CountsPartitionsOfTheLongerResponse)
{
    // The count is the longer length over 256, rounded up, with at least one partition. For
    // example, {5, 1000} gives ceil(1000 / 256) = 4, and {19201, 0} gives 76.
    const auto [lengthA, lengthB, partitions] = GetParam();
    BodyConvolver convolver;
    // Before prepare the convolver already reports one partition.
    EXPECT_EQ (convolver.partitionCount, 1);
    convolver.prepare (randomResponse (lengthA, 1), randomResponse (lengthB, 2));
    EXPECT_EQ (convolver.partitionCount, partitions);
    EXPECT_EQ (convolver.partitionSpectraA.size(), static_cast<std::size_t> (partitions) * 512);
    EXPECT_EQ (convolver.spectrumDelayLine.size(), static_cast<std::size_t> (partitions) * 512 * 2); // real and imaginary parts
}

INSTANTIATE_TEST_SUITE_P (Lengths, BodyConvolverPartitions,
                          ::testing::Values (PartitionCase { 0, 0, 1 }, PartitionCase { 1, 1, 1 }, PartitionCase { 256, 10, 1 },
                                             PartitionCase { 257, 3, 2 }, PartitionCase { 5, 1000, 4 },
                                             PartitionCase { 19200, 19200, 75 }, PartitionCase { 19201, 0, 76 }));

// Input of random samples, long enough to run through every partition; for long responses a
// burst over several blocks followed by silence keeps the reference cheap.
class BodyConvolverLength : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (BodyConvolverLength, EqualsDirectConvolution)
{
    const std::size_t length = GetParam();
    const std::vector<float> irA = randomResponse (length, 10);
    // B is two thirds of A's length and at least one tap, so B's zero-padded partitions are
    // exercised beside A's full ones.
    const std::vector<float> irB = randomResponse (std::max<std::size_t> (1, length * 2 / 3), 20);

    // For length 19200 the burst is 3000 and the total is 22500 samples. For length 1 they are 701
    // and 1002. The trailing length + 300 zeros let the whole response ring out after the burst.
    const std::size_t burst = std::min<std::size_t> (3000, 700 + length);
    const std::size_t total = length + burst + 300;
    std::vector<float> input = test::randomSignal (burst, 30);
    input.resize (total, 0.0f);

    BodyConvolver convolver;
    convolver.prepare (irA, irB);
    const Outputs out = run (convolver, input);
    const std::vector<double> expectedA = test::convolveDirect (input, irA, total);
    const std::vector<double> expectedB = test::convolveDirect (input, irB, total);

    for (std::size_t n = 0; n < total; ++n)
    {
        // Absolute tolerance against the double-precision reference; float spectra cannot be bit
        // exact.
        ASSERT_NEAR (out.a[n], expectedA[n], 2e-5) << "sample " << n;
        ASSERT_NEAR (out.b[n], expectedB[n], 2e-5) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Responses, BodyConvolverLength, ::testing::Values (1, 256, 257, 1000, 19200));

// A unit impulse reproduces both responses sample for sample, wherever it falls in a block;
// the shorter response continues as zeros.
class BodyConvolverImpulse : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (BodyConvolverImpulse, ReproducesTheResponses)
{
    const std::size_t offset = GetParam();
    const std::vector<float> irA = randomResponse (19200, 40);
    const std::vector<float> irB = randomResponse (1000, 50);

    // Long enough for the 19200 taps after the impulse plus one more block.
    std::vector<float> input (offset + 19200 + 256, 0.0f);
    input[offset] = 1.0f;
    BodyConvolver convolver;
    convolver.prepare (irA, irB);
    const Outputs out = run (convolver, input);

    for (std::size_t n = 0; n < offset; ++n)
        ASSERT_EQ (out.a[n], 0.0f);
    // Past tap 999 the 1000-tap B response must give exact zeros within tolerance.
    for (std::size_t k = 0; k + offset < input.size(); ++k)
    {
        const float expectedA = k < irA.size() ? irA[k] : 0.0f;
        const float expectedB = k < irB.size() ? irB[k] : 0.0f;
        ASSERT_NEAR (out.a[offset + k], expectedA, 1e-6f) << "tap " << k;
        ASSERT_NEAR (out.b[offset + k], expectedB, 1e-6f) << "tap " << k;
    }
}

// First sample of a block, middle, last sample of a block, and the first sample of the next block.
INSTANTIATE_TEST_SUITE_P (Offsets, BodyConvolverImpulse, ::testing::Values (0, 100, 255, 256));

TEST (BodyConvolver, Tap256AloneFillsPartitionOne)
{
    // Tap 256 is the first tap of the second partition. Its 512-bin spectrum is therefore a
    // constant 0.375, and the first partition's spectrum is all zero.
    std::vector<float> ir (257, 0.0f);
    ir[256] = 0.375f;
    BodyConvolver convolver;
    convolver.prepare (ir, {});
    ASSERT_EQ (convolver.partitionCount, 2);
    for (std::size_t bin = 0; bin < 512; ++bin)
    {
        ASSERT_EQ (convolver.partitionSpectraA[bin], std::complex<float> {}) << bin;
        ASSERT_EQ (convolver.partitionSpectraA[512 + bin], std::complex<float> (0.375f, 0.0f)) << bin;
    }
}

TEST (BodyConvolver, SinglePartitionKeepsTheTailsSilent)
{
    BodyConvolver convolver;
    // 256 taps fit in one partition, so no tail contribution may ever appear.
    convolver.prepare (randomResponse (256, 60), randomResponse (100, 61));
    run (convolver, test::randomSignal (1000, 62));
    EXPECT_TRUE (std::all_of (convolver.tailA.begin(), convolver.tailA.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (convolver.tailB.begin(), convolver.tailB.end(), [] (float x) { return x == 0.0f; }));
}

TEST (BodyConvolver, FirstPartitionStepFollowsThe256thSample)
{
    BodyConvolver convolver;
    convolver.prepare (randomResponse (1000, 70), randomResponse (1000, 71));
    const std::vector<float> input = test::randomSignal (256, 72);
    float a = 0.0f, b = 0.0f;
    // 255 samples stay short of a full block, so no partition step has run yet.
    for (std::size_t n = 0; n < 255; ++n)
        convolver.process (input[n], a, b);
    EXPECT_EQ (convolver.slot, 0);
    EXPECT_TRUE (std::all_of (convolver.tailA.begin(), convolver.tailA.end(), [] (float x) { return x == 0.0f; }));
    // The 256th sample completes the block. The slot advances, the block position wraps to 0 and
    // the first tail values are filled.
    convolver.process (input[255], a, b);
    EXPECT_EQ (convolver.slot, 1);
    EXPECT_EQ (convolver.blockPosition, 0);
    EXPECT_NE (convolver.tailA[0], 0.0f);
}

TEST (BodyConvolver, ResetThenTheSameInputMatchesAFreshPrepareBitForBit)
{
    const std::vector<float> irA = randomResponse (3000, 80);
    const std::vector<float> irB = randomResponse (2000, 81);
    const std::vector<float> input = test::randomSignal (3333, 82);

    BodyConvolver fresh;
    fresh.prepare (irA, irB);
    const Outputs expected = run (fresh, input);

    BodyConvolver used;
    used.prepare (irA, irB);
    // 1234 samples is not a multiple of 256, so reset has to clear a convolver left mid-block.
    run (used, test::randomSignal (1234, 83));
    used.reset();
    const Outputs again = run (used, input);

    // Exact equality: any state that reset leaves behind shows up as a differing sample.
    EXPECT_EQ (again.a, expected.a);
    EXPECT_EQ (again.b, expected.b);
}
