// The block forms of the stages around the strings (body convolver, decimator, transform, reverb,
// output chain and stroke noise), computed with the vector kernels of each level the processor offers where they have
// them, against the sample-by-sample forms: every output bit for bit, and the state they leave behind.

#include "SameBits.h"
#include "StageStates.h"
#include "BodyConvolver.h"
#include "FdnReverb.h"
#include "HalfBandDecimator.h"
#include "OutputChain.h"
#include "StrokeNoise.h"
#include "VectorFft.h"
#include "SignalTestUtils.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora
{
namespace
{
    using test::levelsOfThisProcessor;


    using test::firstDifference;

    // Run lengths 1 ... maxRun in a fixed scrambled order, repeated.
    int runLength (int index, int maxRun)
    {
        return 1 + (index * 17 + index / 3) % maxRun;
    }

    // Random input with stretches of signed zeros, whose sign must survive too.
    std::vector<float> testInput (std::size_t length, std::uint32_t seed)
    {
        std::vector<float> x = test::randomSignal (length, seed);
        for (std::size_t i = 300; i < std::min<std::size_t> (length, 900); ++i)
            x[i] = (i % 3 == 0) ? -0.0f : 0.0f;
        return x;
    }

    using ConvolverCase = test::ResponseLengths;

    class BlockConvolution : public ::testing::TestWithParam<ConvolverCase>
    {
    };
} // namespace

TEST_P (BlockConvolution, MatchesSampleBySampleAtEveryLevel)
{
    const auto [lengthA, lengthB] = GetParam();
    const std::vector<float> irA = test::randomSignal (lengthA, 11, 0.05f);
    const std::vector<float> irB = test::randomSignal (lengthB, 12, 0.05f);
    const std::vector<float> input = testInput (3000, 13);

    BodyConvolver reference;
    reference.prepare (irA, irB);
    std::vector<float> refA (input.size()), refB (input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        reference.process (input[i], refA[i], refB[i]);

    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        BodyConvolver fast;
        fast.prepare (irA, irB);
        std::vector<float> outA (input.size()), outB (input.size());
        std::size_t done = 0;
        for (int call = 0; done < input.size(); ++call)
        {
            // First runs of 32, which end exactly on the 256-sample blocks, then scrambled ones.
            const int length = call < 40 ? 32 : runLength (call, 40);
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (length), input.size() - done);
            fast.processBlock (input.data() + done, outA.data() + done, outB.data() + done, static_cast<int> (n), level);
            done += n;
        }
        EXPECT_EQ (firstDifference (refA, outA), "");
        EXPECT_EQ (firstDifference (refB, outB), "");

        fast.completePendingStep (level);
        test::expectSameConvolverState (fast, reference);
    }
}

// One partition (a pure direct head), two (one tail partition), an uneven pair, and the length of
// the body responses at 48 kHz.
INSTANTIATE_TEST_SUITE_P (Responses, BlockConvolution,
                          ::testing::Values (ConvolverCase { 200, 256 }, ConvolverCase { 257, 100 }, ConvolverCase { 700, 3000 },
                                             ConvolverCase { 19200, 19200 }));

// The two forms may take turns on one convolver: each leaves the state the other expects, once the
// block form's waiting step has run.
TEST (BlockConvolution, TakesTurnsWithSampleBySample)
{
    const std::vector<float> irA = test::randomSignal (1500, 21, 0.05f);
    const std::vector<float> irB = test::randomSignal (1400, 22, 0.05f);
    const std::vector<float> input = testInput (2000, 23);
    BodyConvolver reference, mixed;
    reference.prepare (irA, irB);
    mixed.prepare (irA, irB);
    std::vector<float> refA (input.size()), refB (input.size()), outA (input.size()), outB (input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        reference.process (input[i], refA[i], refB[i]);
    std::size_t done = 0;
    for (int call = 0; done < input.size(); ++call)
    {
        const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call, 70)), input.size() - done);
        if (call % 2 == 0)
            mixed.processBlock (input.data() + done, outA.data() + done, outB.data() + done, static_cast<int> (n), supportedSimdLevel());
        else
        {
            mixed.completePendingStep (supportedSimdLevel());
            for (std::size_t i = done; i < done + n; ++i)
                mixed.process (input[i], outA[i], outB[i]);
        }
        done += n;
    }
    EXPECT_EQ (firstDifference (refA, outA), "");
    EXPECT_EQ (firstDifference (refB, outB), "");
}

// Every size from the smallest butterfly up: the stages narrower and wider than each vector.
TEST (VectorTransform, MatchesTheScalarTransformAtEveryLevel)
{
    for (int n = 2; n <= 1024; n *= 2)
    {
        SCOPED_TRACE (n);
        Fft fft;
        fft.init (n);
        VectorFft vector;
        vector.prepare (fft);
        const std::vector<float> re = testInput (static_cast<std::size_t> (n), 41), im = testInput (static_cast<std::size_t> (n), 42);
        std::vector<std::complex<float>> input (static_cast<std::size_t> (n));
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = { re[i], i % 2 == 0 ? 0.0f : im[i] };

        std::vector<std::complex<float>> forward = input, inverse = input;
        fft.forward (forward.data());
        fft.inverse (inverse.data());
        for (const SimdLevel level : levelsOfThisProcessor())
        {
            SCOPED_TRACE (simdLevelName (level));
            std::vector<std::complex<float>> f = input, i = input;
            vector.forward (f.data(), level);
            vector.inverse (i.data(), level);
            EXPECT_EQ (firstDifference (forward, f), "");
            EXPECT_EQ (firstDifference (inverse, i), "");

            if (n < 8)
                continue;
            // Out of place: the source stays as it was; the inverse leaves out only the final 1/n.
            const std::vector<std::complex<float>> source = input;
            std::vector<std::complex<float>> out (input.size()), unscaled (input.size());
            vector.forward (source.data(), out.data(), level);
            vector.inverseUnscaled (source.data(), unscaled.data(), level);
            EXPECT_EQ (firstDifference (input, source), "");
            EXPECT_EQ (firstDifference (forward, out), "");
            for (std::complex<float>& v : unscaled)
                v = { v.real() * (1.0f / static_cast<float> (n)), v.imag() * (1.0f / static_cast<float> (n)) };
            EXPECT_EQ (firstDifference (inverse, unscaled), "");
        }
    }
}

TEST (BlockDecimation, MatchesSampleBySampleAtEveryLevel)
{
    const std::vector<float> input = testInput (4000, 31);
    HalfBandDecimator reference;
    std::vector<float> expected (input.size() / 2);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = reference.process (input[2 * i], input[2 * i + 1]);

    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        HalfBandDecimator fast;
        std::vector<float> out (expected.size());
        std::size_t done = 0;
        for (int call = 0; done < out.size(); ++call)
        {
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call, 32)), out.size() - done);
            fast.processBlock (input.data() + 2 * done, out.data() + done, static_cast<int> (n), level);
            done += n;
        }
        EXPECT_EQ (firstDifference (expected, out), "");
        EXPECT_EQ (fast.position, reference.position);
        EXPECT_EQ (firstDifference (std::vector<float> (std::begin (fast.history), std::end (fast.history)),
                                    std::vector<float> (std::begin (reference.history), std::end (reference.history))),
                   "");
    }
}

struct ReverbCase
{
    float rate, size, decay, damping, amount;
    std::size_t silence = 0; // samples of silence after the input, for the lines to die away
};

class BlockReverb : public ::testing::TestWithParam<ReverbCase>
{
};

TEST_P (BlockReverb, MatchesSampleBySample)
{
    const auto [rate, size, decay, damping, amount, silence] = GetParam();
    FdnReverb reference (rate);
    reference.setRoom (size, decay, damping);
    std::vector<float> left = testInput (6000, 51), right = testInput (6000, 52);
    left.resize (left.size() + silence, 0.0f);
    right.resize (right.size() + silence, 0.0f);

    std::vector<float> refL = left, refR = right;
    for (std::size_t i = 0; i < left.size(); ++i)
        reference.process (refL[i], refR[i], amount);
    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        FdnReverb block (rate);
        block.setRoom (size, decay, damping);
        std::vector<float> outL = left, outR = right;
        std::size_t done = 0;
        for (int call = 0; done < left.size(); ++call)
        {
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call, 45)), left.size() - done);
            block.processBlock (outL.data() + done, outR.data() + done, static_cast<int> (n), amount, level);
            done += n;
        }
        EXPECT_EQ (firstDifference (refL, outL), "");
        EXPECT_EQ (firstDifference (refR, outR), "");
        test::expectSameReverbState (block, reference);
    }
}

// The rooms the engine sets, the smallest and largest sizes, low rates whose delays are shorter
// than a run (down to a rate where a diffuser's delay is 0), and a short room left to die away into
// the flushing of its lines' filters.
INSTANTIATE_TEST_SUITE_P (Rooms, BlockReverb,
                          ::testing::Values (ReverbCase { 48000.0f, 1.0f, 2.0f, 0.5f, 0.2f }, ReverbCase { 48000.0f, 0.3f, 0.8f, 0.45f, 1.0f },
                                             ReverbCase { 44100.0f, 2.0f, 3.5f, 0.45f, 0.7f }, ReverbCase { 192000.0f, 1.8f, 3.5f, 0.0f, 0.3f },
                                             ReverbCase { 2000.0f, 0.3f, 0.1f, 1.0f, 1.0f }, ReverbCase { 150.0f, 0.3f, 1.0f, 0.45f, 0.5f },
                                             ReverbCase { 48000.0f, 0.3f, 0.1f, 0.5f, 1.0f, 40000 }));

TEST (BlockOutputChain, MatchesSampleBySample)
{
    for (const float amount : { 0.0f, 0.35f })
    {
        SCOPED_TRACE (amount);
        OutputStage reference, block;
        for (OutputStage* stage : { &reference, &block })
        {
            stage->prepare (48000.0);
            stage->update (4.0f, -6.0f, 0.7f);
        }
        float dcReference[4] {}, dcBlock[4] {};
        const std::vector<float> left = testInput (3000, 61), right = testInput (3000, 62);
        std::vector<float> refL = left, refR = right, outL = left, outR = right;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            refL[i] *= 3.0f; // into the soft clipper
            processOutputChain (refL[i], refR[i], 0.6f, amount, 0.8f, dcReference, reference);
        }
        std::size_t done = 0;
        for (int call = 0; done < left.size(); ++call)
        {
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call, 32)), left.size() - done);
            for (std::size_t i = done; i < done + n; ++i)
                outL[i] *= 3.0f;
            processOutputBlock (outL.data() + done, outR.data() + done, static_cast<int> (n), 0.6f, amount, 0.8f, dcBlock, block,
                                supportedSimdLevel());
            done += n;
        }
        EXPECT_EQ (firstDifference (refL, outL), "");
        EXPECT_EQ (firstDifference (refR, outR), "");
        EXPECT_EQ (firstDifference (std::vector<float> (dcReference, dcReference + 4), std::vector<float> (dcBlock, dcBlock + 4)), "");
    }
}
// Strokes start between runs, up to all 24 voices at once and voices taken over while they sound;
// voices fall silent within runs. The noise added and the shared generator's state match the sample
// form after every run.
TEST (BlockStrokeNoise, MatchesSampleBySample)
{
    const double rate = 2000.0; // short voices: 140 samples each
    StrokeNoiseVoices reference {}, block {};
    std::uint32_t referenceRng = 31249, blockRng = 31249, strokeRng = 99;
    std::vector<float> refL (45), refR (45), outL (45), outR (45);
    int done = 0;
    for (int call = 0; call < 600; ++call)
    {
        const int strokes = call % 97 == 5 ? 30 : (call % 3 == 0 ? 1 : 0);
        for (int s = 0; s < strokes; ++s)
        {
            const float draw = nextRandom (strokeRng);
            const float level = 0.2f + nextRandom (strokeRng);
            const float pan = nextRandom (strokeRng);
            const int voice = chooseStrokeVoice (reference);
            ASSERT_EQ (voice, chooseStrokeVoice (block));
            reference[static_cast<std::size_t> (voice)].start (draw, level, pan, rate);
            block[static_cast<std::size_t> (voice)].start (draw, level, pan, rate);
        }

        const int n = runLength (call, 45);
        const std::vector<float> input = test::randomSignal (45, static_cast<std::uint32_t> (call + 1));
        std::copy_n (input.begin(), 45, refL.begin());
        std::copy_n (input.begin(), 45, outL.begin());
        std::fill (refR.begin(), refR.end(), -0.0f);
        std::fill (outR.begin(), outR.end(), -0.0f);
        for (int i = 0; i < n; ++i)
            addStrokeNoise (reference, referenceRng, refL[static_cast<std::size_t> (i)], refR[static_cast<std::size_t> (i)]);
        addStrokeNoiseBlock (block, blockRng, outL.data(), outR.data(), n);
        ASSERT_EQ (firstDifference (refL, outL), "") << "call " << call;
        ASSERT_EQ (firstDifference (refR, outR), "") << "call " << call;
        ASSERT_EQ (referenceRng, blockRng) << "call " << call;
        done += n;
    }
    EXPECT_GT (done, 10000);
}
} // namespace velmora
