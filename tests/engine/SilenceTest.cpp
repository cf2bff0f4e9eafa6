// The fast path skips work whose result can only be zeros. Here the skipping stages and the whole
// engine are held to the full computation bit for bit (signs of zero included) over a signal, the
// long silence after it until every state has come to rest, and a new signal after that; the rest
// they report is checked against their actual state; and the zeros the skipping relies on are
// checked where they come from.

#include "AllocationCounter.h"
#include "BodyConvolver.h"
#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineScenes.h"
#include "FdnReverb.h"
#include "HalfBandDecimator.h"
#include "SameBits.h"
#include "SignalTestUtils.h"
#include "SimdLevels.h"
#include "StageStates.h"
#include "VectorFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <complex>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{
namespace
{
    using test::levelsOfThisProcessor;

    bool allPlusZero (const float* x, std::size_t n)
    {
        return std::all_of (x, x + n, [] (float v) { return std::bit_cast<std::uint32_t> (v) == 0u; });
    }

    // A whole buffer of floats (std::vector, AlignedFloats).
    template <typename Buffer>
        requires requires (const Buffer& b) { { b.data() } -> std::convertible_to<const float*>; b.size(); }
    bool allPlusZero (const Buffer& x)
    {
        return allPlusZero (x.data(), x.size());
    }

    bool allPlusZero (const std::vector<std::complex<float>>& x)
    {
        return allPlusZero (reinterpret_cast<const float*> (x.data()), 2 * x.size());
    }

    using test::firstDifference;

    // A signal, `silence` samples of +0, a second signal, and +0 again.
    std::vector<float> burstsAround (std::size_t silence, std::uint32_t seed)
    {
        std::vector<float> x = test::randomSignal (700, seed, 0.5f);
        x.resize (x.size() + silence, 0.0f);
        const std::vector<float> again = test::randomSignal (300, seed + 1, 0.5f);
        x.insert (x.end(), again.begin(), again.end());
        x.resize (x.size() + 3000, 0.0f);
        return x;
    }

    constexpr std::size_t kSilenceStart = 700; // where the first signal ends

    // Run lengths 1 ... 32 in a scrambled order.
    int runLength (int call)
    {
        return 1 + (call * 13 + call / 5) % 32;
    }
} // namespace

// The convolver and the engine take the spectrum of a block pair of +0, and the inverse transform of
// an accumulator of +0, to be +0 in every bin without computing them.
TEST (Silence, TransformsOfPlusZeroArePlusZeroAtEveryLevel)
{
    Fft fft;
    fft.init (BodyConvolver::kTransformSize);
    VectorFft vector;
    vector.prepare (fft);
    std::vector<std::complex<float>> forward (512), inverse (512);
    fft.forward (forward.data());
    fft.inverse (inverse.data());
    EXPECT_TRUE (allPlusZero (forward));
    EXPECT_TRUE (allPlusZero (inverse));
    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        std::vector<std::complex<float>> f (512), i (512);
        vector.forward (f.data(), level);
        vector.inverse (i.data(), level);
        EXPECT_TRUE (allPlusZero (f));
        EXPECT_TRUE (allPlusZero (i));
    }
}

namespace
{
    using Responses = test::ResponseLengths;

    class ConvolverSilence : public ::testing::TestWithParam<Responses>
    {
    };
} // namespace

// The block form, which skips the heads, transforms and partitions that only meet +0, against the
// sample form, which computes them all: outputs and every state after the silence, after the second
// signal and at the end.
TEST_P (ConvolverSilence, SkipsOnlyWhatGivesZeros)
{
    const auto [lengthA, lengthB] = GetParam();
    const std::vector<float> irA = test::randomSignal (lengthA, 71, 0.05f);
    const std::vector<float> irB = test::randomSignal (lengthB, 72, 0.05f);
    const std::size_t partitions = (std::max (lengthA, lengthB) + 255) / 256;
    // Long enough for the last input that is not zero to leave every partition.
    const std::size_t silence = 256 * (partitions + 3);
    const std::vector<float> input = burstsAround (silence, 73);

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
        EXPECT_TRUE (fast.holdsOnlyZeros());
        std::vector<float> outA (input.size()), outB (input.size());
        std::size_t done = 0;
        bool restedInSilence = false, restedDuringSignal = false;
        for (int call = 0; done < input.size(); ++call)
        {
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call)), input.size() - done);
            fast.processBlock (input.data() + done, outA.data() + done, outB.data() + done, static_cast<int> (n), level);
            done += n;
            if (done > 300 && done < kSilenceStart)
                restedDuringSignal = restedDuringSignal || fast.holdsOnlyZeros();
            if (fast.holdsOnlyZeros())
            {
                restedInSilence = restedInSilence || (done > kSilenceStart && done <= kSilenceStart + silence);
                // What it reports is what it holds.
                ASSERT_TRUE (allPlusZero (fast.history) && allPlusZero (fast.block) && allPlusZero (fast.previousBlock)
                             && allPlusZero (fast.tailA) && allPlusZero (fast.tailB) && allPlusZero (fast.spectrumDelayLine))
                    << "after " << done << " samples";
            }
        }
        EXPECT_TRUE (restedInSilence);
        EXPECT_FALSE (restedDuringSignal);
        EXPECT_EQ (firstDifference (refA, outA), "");
        EXPECT_EQ (firstDifference (refB, outB), "");

        fast.completePendingStep (level);
        test::expectSameConvolverState (fast, reference);
    }
}

// A pure head, one tail partition, uneven responses, and the body responses' length at 48 kHz.
INSTANTIATE_TEST_SUITE_P (Responses, ConvolverSilence,
                          ::testing::Values (Responses { 200, 256 }, Responses { 257, 100 }, Responses { 700, 3000 },
                                             Responses { 19200, 19200 }));

TEST (Silence, DecimatorSkipsOnlyWhatGivesZeros)
{
    const std::vector<float> input = burstsAround (2000, 81);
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
        bool rested = false;
        for (int call = 0; done < out.size(); ++call)
        {
            const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call)), out.size() - done);
            fast.processBlock (input.data() + 2 * done, out.data() + done, static_cast<int> (n), level);
            done += n;
            if (fast.holdsOnlyZeros())
            {
                rested = rested || (2 * done > kSilenceStart && 2 * done < kSilenceStart + 2000);
                ASSERT_TRUE (allPlusZero (fast.history, 2 * kHalfBandTaps)) << "after " << done << " outputs";
            }
        }
        EXPECT_TRUE (rested);
        EXPECT_EQ (firstDifference (expected, out), "");
        EXPECT_EQ (fast.position, reference.position);
        EXPECT_EQ (firstDifference (fast.history, reference.history, 2 * kHalfBandTaps), "");
    }
}

// A short room at a low rate, so that the lines die away into the flushing of their filters within
// the silence; the reverb computed sample by sample never skips.
TEST (Silence, ReverbSkipsOnlyWhatGivesZeros)
{
    constexpr float kRate = 8000.0f;
    const std::vector<float> left = burstsAround (40000, 91), right = burstsAround (40000, 93);
    FdnReverb reference (kRate), fast (kRate);
    reference.setRoom (0.5f, 0.8f, 0.45f);
    fast.setRoom (0.5f, 0.8f, 0.45f);
    std::vector<float> refL = left, refR = right, outL = left, outR = right;
    for (std::size_t i = 0; i < left.size(); ++i)
        reference.process (refL[i], refR[i], 0.6f);

    std::size_t done = 0;
    bool rested = false;
    for (int call = 0; done < left.size(); ++call)
    {
        const auto n = std::min<std::size_t> (static_cast<std::size_t> (runLength (call)), left.size() - done);
        fast.processBlock (outL.data() + done, outR.data() + done, static_cast<int> (n), 0.6f, supportedSimdLevel());
        done += n;
        if (fast.holdsOnlyZeros())
        {
            rested = rested || (done > kSilenceStart && done < kSilenceStart + 40000);
            for (const ReverbLine& line : fast.lines)
                ASSERT_TRUE (allPlusZero (line.buffer)) << "after " << done << " samples";
            for (const ReverbDiffuser& d : fast.diffusers)
                ASSERT_TRUE (allPlusZero (d.buffer)) << "after " << done << " samples";
            ASSERT_TRUE (allPlusZero (fast.lowpassState, FdnReverb::kLineCount));
        }
    }
    EXPECT_TRUE (rested);
    EXPECT_EQ (firstDifference (refL, outL), "");
    EXPECT_EQ (firstDifference (refR, outR), "");
    test::expectSameReverbState (fast, reference);
}

namespace
{
    // Every level; under the sanitizers, which make the long tails slow, the best one alone (the
    // levels are held to each other over whole scenes elsewhere).
    std::vector<SimdLevel> levels()
    {
#if defined(__SANITIZE_ADDRESS__)
        return { supportedSimdLevel() };
#else
        return levelsOfThisProcessor();
#endif
    }

    struct SilenceScene
    {
        double rate;
        float reverb, room, resonance, damping;
    };

    std::string sceneName (const SilenceScene& s)
    {
        return std::to_string (static_cast<int> (s.rate)) + "Hz_reverb" + std::to_string (static_cast<int> (s.reverb * 100))
             + "_room" + std::to_string (static_cast<int> (s.room * 100)) + "_resonance" + std::to_string (static_cast<int> (s.resonance * 100));
    }

    class EngineSilence : public ::testing::TestWithParam<SilenceScene>
    {
    };

    // The reference and the fast path at every level, played alike block by block.
    struct Engines
    {
        std::vector<std::unique_ptr<SantoorEngine>> all; // the reference first
        EngineParams params;
        double rate;
        std::vector<float> left, right, refLeft, refRight;

        Engines (double hostRate, const EngineParams& p) : params (p), rate (hostRate)
        {
            all.push_back (prepareEngine (rate, params));
            all.back()->setPath (EnginePath::Reference);
            for (const SimdLevel level : levels())
            {
                all.push_back (prepareEngine (rate, params));
                all.back()->setSimdLevel (level);
            }
        }

        // One block of 128 samples with the events given at its start; false with a message when a
        // fast engine's output differs from the reference's in any bit.
        ::testing::AssertionResult block (const std::vector<std::array<std::uint8_t, 3>>& events = {})
        {
            constexpr int kBlock = scenes::kSceneBlockSize;
            for (std::size_t e = 0; e < all.size(); ++e)
            {
                float* l = e == 0 ? refLeft.data() : left.data();
                float* r = e == 0 ? refRight.data() : right.data();
                all[e]->applyParams (params);
                BlockRenderer renderer (*all[e], l, r, kBlock);
                for (const auto& bytes : events)
                    renderer.handleEvent (0, bytes.data(), 3);
                renderer.finish();
                if (e == 0)
                    continue;
                const std::string difference = firstDifference (refLeft, left, "left sample") + firstDifference (refRight, right, "right sample");
                if (! difference.empty())
                    return ::testing::AssertionFailure() << simdLevelName (all[e]->getSimdLevel()) << ": " << difference;
            }
            return ::testing::AssertionSuccess();
        }

        bool fastOnesSilent() const
        {
            return std::all_of (all.begin() + 1, all.end(), [] (const auto& e) { return e->isSilent(); });
        }
    };
} // namespace

// A few notes, their tail until the engine has come to rest, some idle time, then a note again and
// its first 0.15 s (more than the 256-sample blocks that bring the body's partitions back): every
// sample of the fast path at every level against the reference.
TEST_P (EngineSilence, MatchesTheReferenceThroughTheTailAndAfter)
{
    const SilenceScene scene = GetParam();
    const ScopedFlushDenormals noDenormals; // as the plug-in renders: tails reach zero
    EngineParams params;
    params.reverb = scene.reverb;
    params.room = scene.room;
    params.resonance = scene.resonance;
    params.damping = scene.damping;
    Engines engines (scene.rate, params);
    engines.left.resize (scenes::kSceneBlockSize);
    engines.right.resize (scenes::kSceneBlockSize);
    engines.refLeft.resize (scenes::kSceneBlockSize);
    engines.refRight.resize (scenes::kSceneBlockSize);
    const double blockSeconds = scenes::kSceneBlockSize / scene.rate;
    const auto blocks = [blockSeconds] (double seconds) { return static_cast<int> (seconds / blockSeconds); };

    // Three strokes a tenth of a second apart, each let go after a twentieth.
    for (int b = 0; b < blocks (0.4); ++b)
    {
        std::vector<std::array<std::uint8_t, 3>> events;
        const double t = b * blockSeconds;
        for (int k = 0; k < 3; ++k)
        {
            const double on = 0.1 * k, off = on + 0.05;
            if (t <= on && on < t + blockSeconds)
                events.push_back ({ 0x90, static_cast<std::uint8_t> (55 + 7 * k), 100 });
            if (t <= off && off < t + blockSeconds)
                events.push_back ({ 0x80, static_cast<std::uint8_t> (55 + 7 * k), 0 });
        }
        ASSERT_TRUE (engines.block (events)) << "block " << b;
    }
    EXPECT_FALSE (engines.fastOnesSilent());

    // The tail, until every fast engine has been at rest for a tenth of a second.
    int restingBlocks = 0;
    int b = 0;
    for (; b < blocks (30.0) && restingBlocks < blocks (0.1); ++b)
    {
        ASSERT_TRUE (engines.block()) << "tail block " << b;
        restingBlocks = engines.fastOnesSilent() ? restingBlocks + 1 : 0;
    }
    ASSERT_EQ (restingBlocks, blocks (0.1)) << "no rest after 30 s";
    EXPECT_TRUE (allPlusZero (engines.refLeft) && allPlusZero (engines.refRight));

    // At rest: zeros, and no allocation.
    const test::AllocationCounter allocations;
    for (int k = 0; k < blocks (0.2); ++k)
        ASSERT_TRUE (engines.block()) << "idle block " << k;
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (engines.fastOnesSilent());

    // Woken by a note.
    ASSERT_TRUE (engines.block ({ { 0x90, 62, 90 } }));
    EXPECT_FALSE (engines.fastOnesSilent());
    for (int k = 0; k < blocks (0.15); ++k)
        ASSERT_TRUE (engines.block()) << "block " << k << " after the new note";
    EXPECT_FALSE (allPlusZero (engines.refLeft));
}

namespace
{
    // With and without the reverb (frozen at 0, or running on), with the courses in sympathy or not,
    // oversampled (44.1 and 48 kHz) and not (96 and 192 kHz). The tails take about 3.7 s: the shortest
    // room's, and the DC blocker's 160000 samples at 44.1 kHz; the released strings are damped at once.
    // Under the sanitizers, where the reference path is slow, one scene with and one without
    // oversampling.
    std::vector<SilenceScene> silenceScenes()
    {
#if defined(__SANITIZE_ADDRESS__)
        return { { 48000.0, 1.0f, 0.0f, 1.0f, 1.0f }, { 96000.0, 0.0f, 0.0f, 0.0f, 1.0f } };
#else
        return { { 44100.0, 0.0f, 0.0f, 0.6f, 1.0f }, { 48000.0, 1.0f, 0.0f, 1.0f, 1.0f }, { 96000.0, 0.0f, 0.0f, 0.0f, 1.0f },
                 { 192000.0, 0.0f, 0.0f, 1.0f, 1.0f } };
#endif
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (Scenes, EngineSilence, ::testing::ValuesIn (silenceScenes()),
                          [] (const auto& info) { return sceneName (info.param); });

// A freshly prepared engine is at rest: it renders +0 without allocating and stays at rest.
TEST (Silence, AnIdleEngineRendersZerosWithoutAllocating)
{
    for (const double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto engine = prepareEngine (rate, {});
        EXPECT_TRUE (engine->isSilent());
        std::vector<float> left (scenes::kSceneBlockSize, 1.0f), right (scenes::kSceneBlockSize, 1.0f);
        const test::AllocationCounter allocations;
        for (int b = 0; b < 400; ++b)
        {
            engine->applyParams ({});
            BlockRenderer renderer (*engine, left.data(), right.data(), scenes::kSceneBlockSize);
            renderer.finish();
            ASSERT_TRUE (allPlusZero (left) && allPlusZero (right)) << "block " << b;
        }
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_TRUE (engine->isSilent());
    }
}

namespace
{
    struct LongRest
    {
        double rate;
        double seconds;
    };

    // Call lengths 1 ... 128 in a scrambled order.
    int callLength (int call)
    {
        return 1 + (call * 37 + call / 7) % 128;
    }

    // The positions and signal values of every stage after the strings, the fast engine's skipped
    // samples applied and its waiting body step run first.
    void expectSameStages (SantoorEngine& fast, const SantoorEngine& reference)
    {
        fast.settleRest();
        fast.bodyLeft.completePendingStep (fast.getSimdLevel());
        fast.bodyRight.completePendingStep (fast.getSimdLevel());
        EXPECT_EQ (fast.decimatorLeft.position, reference.decimatorLeft.position);
        EXPECT_EQ (fast.decimatorRight.position, reference.decimatorRight.position);
        EXPECT_EQ (firstDifference (fast.decimatorLeft.history, reference.decimatorLeft.history, 2 * kHalfBandTaps), "");
        EXPECT_EQ (firstDifference (fast.decimatorRight.history, reference.decimatorRight.history, 2 * kHalfBandTaps), "");
        test::expectSameConvolverState (fast.bodyLeft, reference.bodyLeft);
        test::expectSameConvolverState (fast.bodyRight, reference.bodyRight);
        ASSERT_NE (fast.output.reverbUnit, nullptr);
        test::expectSameReverbState (*fast.output.reverbUnit, *reference.output.reverbUnit);
    }
} // namespace

// A long rest in calls of 1 to 128 samples, then new settings (reverb, room, width, volume) and a note
// in the same block: every sample of the fast path at every level against the reference path, which
// computes each silent sample, and every stage's positions and values at the end of the rest and
// after the note.
TEST (Silence, ALongRestLeavesEveryStageWhereTheFullComputationDoes)
{
    const ScopedFlushDenormals noDenormals;
#if defined(__SANITIZE_ADDRESS__)
    const std::vector<LongRest> rests { { 44100.0, 2.0 }, { 192000.0, 1.0 } };
#else
    const std::vector<LongRest> rests { { 22050.0, 60.0 }, { 44100.0, 20.0 }, { 96000.0, 10.0 }, { 192000.0, 10.0 } };
#endif
    for (const LongRest& rest : rests)
    {
        SCOPED_TRACE (rest.rate);
        EngineParams params;
        params.reverb = 0.5f;
        params.room = 0.3f;
        Engines engines (rest.rate, params);
        ASSERT_TRUE (engines.fastOnesSilent());

        // Whole seconds at 22.05 and 44.1 kHz are whole turns of the decimators' 63-sample rings:
        // a few samples more, so that a position moved wrongly shows.
        const auto total = static_cast<std::size_t> (rest.seconds * rest.rate) + 101;
        std::size_t done = 0;
        for (int call = 0; done < total; ++call)
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (callLength (call)), total - done));
            for (std::size_t e = 0; e < engines.all.size(); ++e)
            {
                std::vector<float> l (static_cast<std::size_t> (n), 1.0f), r (static_cast<std::size_t> (n), 1.0f);
                engines.all[e]->applyParams (params);
                BlockRenderer renderer (*engines.all[e], l.data(), r.data(), n);
                renderer.finish();
                ASSERT_TRUE (allPlusZero (l) && allPlusZero (r)) << "engine " << e << " after " << done << " samples";
            }
            done += static_cast<std::size_t> (n);
        }
        EXPECT_TRUE (engines.fastOnesSilent());
        for (std::size_t e = 1; e < engines.all.size(); ++e)
        {
            SCOPED_TRACE (simdLevelName (engines.all[e]->getSimdLevel()));
            expectSameStages (*engines.all[e], *engines.all[0]);
        }

        // Woken by new settings and a note in one block, then played on for a fifth of a second.
        engines.params.reverb = 0.8f;
        engines.params.room = 0.7f;
        engines.params.width = 0.4f;
        engines.params.volume = -3.0f;
        for (std::vector<float>* b : { &engines.left, &engines.right, &engines.refLeft, &engines.refRight })
            b->resize (scenes::kSceneBlockSize);
        ASSERT_TRUE (engines.block ({ { 0x90, 60, 100 } }));
        EXPECT_FALSE (engines.fastOnesSilent());
        const int blocks = static_cast<int> (0.2 * rest.rate / scenes::kSceneBlockSize);
        for (int b = 0; b < blocks; ++b)
            ASSERT_TRUE (engines.block()) << "block " << b << " after the note";
        EXPECT_FALSE (allPlusZero (engines.refLeft));
        for (std::size_t e = 1; e < engines.all.size(); ++e)
        {
            SCOPED_TRACE (simdLevelName (engines.all[e]->getSimdLevel()));
            expectSameStages (*engines.all[e], *engines.all[0]);
        }
    }
}
} // namespace velmora
