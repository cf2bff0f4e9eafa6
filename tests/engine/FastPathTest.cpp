// The fast render path against the straightforward one: whole scenes rendered both ways must agree
// in every bit of every sample, at every vector level the processor offers.

#include "CourseDifference.h"
#include "SameBits.h"
#include "AllocationCounter.h"
#include "EngineDriver.h"
#include "EngineScenes.h"
#include "SantoorEngine.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace velmora
{
namespace
{
    using test::levelsOfThisProcessor;

    // Both channels of one rendered scene.
    struct Render
    {
        std::vector<float> left, right;
    };

    // A fresh engine is made for every render, so no state carries over between paths or levels.
    // The path and the level are set before any audio is rendered, and the scene is played in
    // blocks of kSceneBlockSize.
    Render renderScene (const scenes::Scene& scene, double rate, EnginePath path, SimdLevel level)
    {
        auto engine = prepareEngine (rate, scene.params);
        engine->setPath (path);
        engine->setSimdLevel (level);
        const std::size_t frames = scenes::sceneFrames (scene, rate);
        Render out { std::vector<float> (frames), std::vector<float> (frames) };
        phrase::playEvents (*engine, scene.params, scene.events, out.left.data(), out.right.data(), frames,
                            scenes::kSceneBlockSize);
        return out;
    }

    using test::firstDifference;

    bool isSilent (const std::vector<float>& x)
    {
        // Only an exact zero counts as silence, and an empty vector counts as silent.
        for (const float v : x)
            if (v != 0.0f)
                return false;
        return true;
    }

    using test::sameBits;

    // Compares floats by their bits rather than with ==, so 0.0 and -0.0 differ and identical NaNs
    // match. Only loopDelay and modes.count are compared as plain values.
    bool sameDesign (const StringDesign& a, const StringDesign& b)
    {
        return sameBits (a.stretchedFrequency, b.stretchedFrequency) && a.loopDelay == b.loopDelay
            && sameBits (a.tuningA1, b.tuningA1) && sameBits (a.tuningA2, b.tuningA2)
            && sameBits (a.frac, b.frac) && sameBits (a.period, b.period) && a.modes.count == b.modes.count
            && sameBits (a.modes.radius, b.modes.radius) && sameBits (a.modes.angle, b.modes.angle)
            && sameBits (a.lossB0, b.lossB0) && sameBits (a.lossA1, b.lossA1);
    }

    // Empty when every design of every course slot matches; otherwise the first that differs.
    std::string firstDifferentDesign (const SantoorEngine& reference, const SantoorEngine& fast)
    {
        // The two engines are walked slot by slot, using the reference engine's course count.
        for (std::size_t i = 0; i < reference.courses.size(); ++i)
        {
            const StringCourse& r = reference.courses[i];
            const StringCourse& f = fast.courses[i];
            const std::string where = "slot " + std::to_string (i) + " (note " + std::to_string (r.note) + ")";
            // Checks the working designs first, then the designs kept for the reference rate, then
            // each string's strike point: its first line's delay, nutLag and nutFraction.
            for (std::size_t k = 0; k < r.designs.size(); ++k)
                if (! sameDesign (r.designs[k], f.designs[k]))
                    return where + ", string " + std::to_string (k);
            for (std::size_t k = 0; k < r.referenceDesigns.size(); ++k)
                if (! sameDesign (r.referenceDesigns[k], f.referenceDesigns[k]))
                    return where + ", string " + std::to_string (k) + " at the reference rate";
            for (std::size_t k = 0; k < r.strings.size(); ++k)
                if (r.strings[k].lines[0].delay != f.strings[k].lines[0].delay || r.strings[k].nutLag != f.strings[k].nutLag
                    || ! sameBits (r.strings[k].nutFraction, f.strings[k].nutFraction))
                    return where + ", string " + std::to_string (k) + " strike point";
            // The polarisation line is checked through its reference-rate design together with its
            // strike point.
            if (! sameDesign (r.polarisationReferenceDesign, f.polarisationReferenceDesign)
                || r.polarisationLine.lines[0].delay != f.polarisationLine.lines[0].delay
                || r.polarisationLine.nutLag != f.polarisationLine.nutLag
                || ! sameBits (r.polarisationLine.nutFraction, f.polarisationLine.nutFraction))
                return where + ", polarisation line at the reference rate";
            if (! sameDesign (r.resonanceDesign, f.resonanceDesign))
                return where + ", resonance line";
            if (! sameDesign (r.polarisationDesign, f.polarisationDesign))
                return where + ", polarisation line";
            // The remaining per-course values that a rebuild sets.
            if (! sameBits (r.bridgeLoss, f.bridgeLoss) || ! sameBits (r.strikeTarget, f.strikeTarget))
                return where + ", course values";
        }
        // An empty string means every slot matched, so EXPECT_EQ against "" prints the first
        // difference when there is one.
        return {};
    }

    using SceneCase = std::tuple<std::string, double>;

    scenes::Scene sceneNamed (const std::string& name)
    {
        // Any name other than "worst" gives the typical scene.
        return name == "worst" ? scenes::worstCase() : scenes::typical();
    }

    class FastPathScene : public ::testing::TestWithParam<SceneCase>
    {
    };
} // namespace

// The reference is rendered once, on the reference path at Sse2. The fast path is then rendered at
// every level this processor offers, and each level is traced by name.
TEST_P (FastPathScene, MatchesTheReferenceBitForBitAtEveryVectorLevel)
{
    const auto& [name, rate] = GetParam();
    const scenes::Scene scene = sceneNamed (name);
    const Render reference = renderScene (scene, rate, EnginePath::Reference, SimdLevel::Sse2);
    // A silent reference would make agreement trivially true.
    ASSERT_FALSE (isSilent (reference.left));

    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        const Render fast = renderScene (scene, rate, EnginePath::Fast, level);
        EXPECT_EQ (firstDifference (reference.left, fast.left, "left"), "");
        EXPECT_EQ (firstDifference (reference.right, fast.right, "right"), "");
    }
}

// Two scenes times two rates gives four cases, named for example worst_48000 and typical_96000.
INSTANTIATE_TEST_SUITE_P (Scenes, FastPathScene,
                          ::testing::Combine (::testing::Values ("worst", "typical"), ::testing::Values (48000.0, 96000.0)),
                          [] (const auto& info)
                          {
                              return std::get<0> (info.param) + "_" + std::to_string (static_cast<int> (std::get<1> (info.param)));
                          });

// A newly built engine starts on the fast path at the supported level.
TEST (FastPath, IsTheDefaultAndKeepsItsLevelWithinTheProcessor)
{
    SantoorEngine engine;
    EXPECT_EQ (engine.getPath(), EnginePath::Fast);
    EXPECT_EQ (engine.getSimdLevel(), supportedSimdLevel());
    // A request above what the processor supports leaves the engine at its supported level, while
    // a request for Sse2 is kept as asked.
    engine.setSimdLevel (SimdLevel::Avx512);
    EXPECT_EQ (engine.getSimdLevel(), supportedSimdLevel());
    engine.setSimdLevel (SimdLevel::Sse2);
    EXPECT_EQ (engine.getSimdLevel(), SimdLevel::Sse2);
}

// Calls of every length from 1 to 32 host samples (and the longer ones a caller may make) between
// strikes, so that the stages meet the body's 256-sample blocks and the decimators at every offset.
TEST (FastPath, MatchesTheReferenceForEveryCallLength)
{
    // 60 rounds of lengths 1 to 32 make 1920 calls per rate, and the counter call numbers them
    // across all rounds.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EngineParams params;
        params.damping = 0.5f;
        auto reference = prepareEngine (rate, params);
        // The fast engine keeps its default path, which is EnginePath::Fast.
        auto fast = prepareEngine (rate, params);
        reference->setPath (EnginePath::Reference);

        // 100 samples fit the longest call.
        std::vector<float> refLeft (100), refRight (100), fastLeft (100), fastRight (100);
        int call = 0;
        for (int round = 0; round < 60; ++round)
        {
            for (int length = 1; length <= 32; ++length, ++call)
            {
                // Every 37th call strikes a note from 43 to 86. For example, call 37 gives (37 ×
                // 7) % 44 = 39, which is note 82.
                if (call % 37 == 0)
                {
                    const std::uint8_t on[3] { 0x90, static_cast<std::uint8_t> (43 + (call * 7) % 44), 100 };
                    handleMidiMessage (*reference, on, 3);
                    handleMidiMessage (*fast, on, 3);
                }
                // Every 53rd call sends a bend that sets only the MSB.
                if (call % 53 == 0)
                {
                    const std::uint8_t bend[3] { 0xE0, 0, static_cast<std::uint8_t> ((call * 11) % 128) };
                    handleMidiMessage (*reference, bend, 3);
                    handleMidiMessage (*fast, bend, 3);
                }
                // Calls 0, 211, 422 and so on render 100 samples; every other call renders the
                // current length.
                const int n = call % 211 == 0 ? 100 : length;
                reference->render (refLeft.data(), refRight.data(), n);
                fast->render (fastLeft.data(), fastRight.data(), n);
                const auto count = static_cast<std::size_t> (n);
                // ASSERT stops the test at the first mismatch, since every later call would only
                // repeat it.
                ASSERT_EQ (firstDifference (refLeft.data(), fastLeft.data(), count, "left"), "") << "call " << call << ", " << n << " samples";
                ASSERT_EQ (firstDifference (refRight.data(), fastRight.data(), count, "right"), "") << "call " << call << ", " << n << " samples";
            }
        }
    }
}

// A run of parameter changes, each rebuilt on both paths: changes of decay alone (which reuse what the
// last rebuild computed from the frequencies), of tuning, of everything at once, and inputs that
// give no playable string; then changes of the hand damping, which the courses' damping follows
// without a rebuild.
TEST (FastPath, RebuildsTheSameDesignsAsTheReference)
{
    // A label for the trace and a function that changes the parameters. The captureless lambdas
    // below convert to this plain function pointer.
    struct Change
    {
        const char* what;
        void (*apply) (EngineParams&);
    };
    // The changes accumulate in params, so each one builds on those before it. For example, the
    // infinite a4 stays in force through "decay" entries until "a4 440, chromatic", and kafi's
    // thaat 6 lasts until that same entry sets 10 again.
    const Change changes[] {
        { "chromatic", [] (EngineParams& p) { p.thaat = 10; } },
        { "decay 0.25", [] (EngineParams& p) { p.decay = 0.25f; } },
        { "decay 2", [] (EngineParams& p) { p.decay = 2.0f; } },
        { "decay 1.999", [] (EngineParams& p) { p.decay = 1.999f; } },
        { "a4 415.3", [] (EngineParams& p) { p.a4 = 415.3f; } },
        { "a4 466", [] (EngineParams& p) { p.a4 = 466.0f; } },
        { "decay 0.01", [] (EngineParams& p) { p.decay = 0.01f; } },
        { "decay 100 (the DC limit)", [] (EngineParams& p) { p.decay = 100.0f; } },
        { "spread 0", [] (EngineParams& p) { p.spread = 0.0f; } },
        { "spread 2, strike 0.2", [] (EngineParams& p) { p.spread = 2.0f; p.strike = 0.2f; } },
        { "equal, sa 5, kafi", [] (EngineParams& p) { p.intonation = 1; p.sa = 5; p.thaat = 6; } },
        { "decay not a number", [] (EngineParams& p) { p.decay = std::numeric_limits<float>::quiet_NaN(); } },
        { "decay 1", [] (EngineParams& p) { p.decay = 1.0f; } },
        { "a4 infinite", [] (EngineParams& p) { p.a4 = std::numeric_limits<float>::infinity(); } },
        { "a4 440, chromatic", [] (EngineParams& p) { p.a4 = 440.0f; p.thaat = 10; } },
    };

    // Each of the five rates is run with each vector level of this processor.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const SimdLevel level : levelsOfThisProcessor())
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + simdLevelName (level));
            // Both engines are prepared with the defaults and then rebuilt directly through
            // buildStringSet, without rendering.
            auto reference = prepareEngine (rate, {});
            auto fast = prepareEngine (rate, {});
            reference->setPath (EnginePath::Reference);
            fast->setSimdLevel (level);
            EngineParams params;
            for (const Change& change : changes)
            {
                change.apply (params);
                reference->buildStringSet (params);
                fast->buildStringSet (params);
                // The designs are compared after every change, and the trace names the change that
                // caused the first difference.
                ASSERT_EQ (firstDifferentDesign (*reference, *fast), "") << "after " << change.what;
            }
        }
    }
}

namespace
{
    // Empty when every line and injection ring of every course slot holds the same samples.
    std::string firstDifferentLine (const SantoorEngine& reference, const SantoorEngine& fast)
    {
        // Compares the write index, the size and the contents of each of the four lines of each of
        // the five waveguides, then the injection rings.
        for (std::size_t i = 0; i < reference.courses.size(); ++i)
        {
            const StringCourse& r = reference.courses[i];
            const StringCourse& f = fast.courses[i];
            const StringWaveguide* rw[] { &r.strings[0], &r.strings[1], &r.strings[2], &r.resonanceLine, &r.polarisationLine };
            const StringWaveguide* fw[] { &f.strings[0], &f.strings[1], &f.strings[2], &f.resonanceLine, &f.polarisationLine };
            for (std::size_t w = 0; w < 5; ++w)
            {
                // A nut side the fast path left unwritten is written out, in a copy.
                StringWaveguide copy;
                // writtenOut may return copy itself, so copy is declared in the same scope and
                // lives as long as fastWave.
                const StringWaveguide& fastWave = velmora::test::Difference::writtenOut (*fw[w], copy);
                for (std::size_t k = 0; k < 4; ++k)
                    if (! sameBits (rw[w]->lines[k].writeIndex, fastWave.lines[k].writeIndex)
                        || rw[w]->lines[k].buffer.size() != fastWave.lines[k].buffer.size()
                        || std::memcmp (rw[w]->lines[k].buffer.data(), fastWave.lines[k].buffer.data(), rw[w]->lines[k].buffer.size() * sizeof (float)) != 0)
                        return "slot " + std::to_string (i) + ", waveguide " + std::to_string (w) + ", line " + std::to_string (k);
            }
            // Each course's injection rings are compared whole, by bits.
            if (! sameBits (r.injectionRing, f.injectionRing))
                return "slot " + std::to_string (i) + ", injection rings";
        }
        return {};
    }
} // namespace

// Playing while the tuning and the decay are automated, a new value every block (so a rebuild before
// every block), and the scale changed under ringing strings (slots that lose their course and gain
// one again): output, designs and every line alike.
TEST (FastPath, MatchesTheReferenceWhileParametersAreAutomated)
{
    // 900 blocks in three phases. In blocks 0 to 299, a4 climbs from 440 in steps of 0.02,
    // starting over every 150 blocks. In blocks 300 to 599, decay rises from 0.5 to 1.995. From
    // block 600, thaat toggles every 50 blocks: if it is 10 at block 600 it becomes 600 / 50 % 10
    // = 2, is 10 again at 650, and becomes 4 at 700.
    const double rate = 48000.0;
    constexpr int kBlock = 128;
    const scenes::Scene scene = scenes::worstCase();
    EngineParams params = scene.params;
    params.damping = 0.3f;
    auto reference = prepareEngine (rate, params);
    auto fast = prepareEngine (rate, params);
    reference->setPath (EnginePath::Reference);

    float refLeft[kBlock], refRight[kBlock], fastLeft[kBlock], fastRight[kBlock];
    for (int block = 0; block < 900; ++block)
    {
        if (block < 300)
            params.a4 = 440.0f + 0.02f * static_cast<float> (block % 150);
        else if (block < 600)
            params.decay = 0.5f + 0.005f * static_cast<float> (block - 300);
        else if (block % 50 == 0)
            params.thaat = params.thaat == 10 ? block / 50 % 10 : 10; // seven notes, then all twelve again
        if (block >= 600)
            params.damping = 0.2f + 0.05f * static_cast<float> (block % 4); // the hand damping's fall time alone: no rebuild
        reference->applyParams (params);
        fast->applyParams (params);

        // Both renderers are created only after the new parameters are applied.
        BlockRenderer r (*reference, refLeft, refRight, kBlock);
        BlockRenderer f (*fast, fastLeft, fastRight, kBlock);
        if (block % 7 == 0)
        {
            // A stroke on a course that may have been silenced by the last rebuild.
            const std::uint8_t on[3] { 0x90, static_cast<std::uint8_t> (43 + (block * 5) % 44), 100 };
            // The stroke lands at position block % 128, so its place inside the block moves from
            // block to block.
            r.handleEvent (block % kBlock, on, 3);
            f.handleEvent (block % kBlock, on, 3);
        }
        if (block % 7 == 3)
        {
            // Its key let go, so that the hand damping takes the course.
            const std::uint8_t off[3] { 0x80, static_cast<std::uint8_t> (43 + ((block - 3) * 5) % 44), 0 };
            // (block - 3) × 5 gives the note struck three blocks earlier. For example, block 3
            // releases note 43, which block 0 struck.
            r.handleEvent (0, off, 3);
            f.handleEvent (0, off, 3);
        }
        r.finish();
        f.finish();
        ASSERT_EQ (firstDifference (refLeft, fastLeft, kBlock, "left"), "") << "block " << block;
        ASSERT_EQ (firstDifference (refRight, fastRight, kBlock, "right"), "") << "block " << block;
        // The full design and line comparisons run at blocks 0, 25, 50, 51, 75, 100, 101 and so
        // on: every 25th block and the block after each 50th.
        if (block % 25 == 0 || block % 50 == 1)
        {
            ASSERT_EQ (firstDifferentDesign (*reference, *fast), "") << "block " << block;
            ASSERT_EQ (firstDifferentLine (*reference, *fast), "") << "block " << block;
        }
    }
}

// The engine changes paths between calls, also right after a call that ended a body block.
TEST (FastPath, SwitchesPathsBetweenCalls)
{
    const scenes::Scene scene = scenes::shortened (scenes::worstCase(), 0.6);
    auto reference = prepareEngine (48000.0, scene.params);
    auto switching = prepareEngine (48000.0, scene.params);
    reference->setPath (EnginePath::Reference);
    // Twelve notes, 50, 53, …, 83, are started before any audio is rendered.
    for (std::size_t i = 0; i < 12; ++i)
    {
        const std::uint8_t on[3] { 0x90, static_cast<std::uint8_t> (50 + 3 * i), 100 };
        handleMidiMessage (*reference, on, 3);
        handleMidiMessage (*switching, on, 3);
    }
    float refLeft[32], refRight[32], left[32], right[32];
    for (int call = 0; call < 900; ++call)
    {
        // In each cycle of 11 calls, calls 0 to 5 use the fast path and calls 6 to 10 use the
        // reference path.
        switching->setPath (call % 11 < 6 ? EnginePath::Fast : EnginePath::Reference);
        reference->render (refLeft, refRight, 32);
        switching->render (left, right, 32);
        ASSERT_EQ (firstDifference (refLeft, left, 32, "left"), "") << "call " << call;
        ASSERT_EQ (firstDifference (refRight, right, 32, "right"), "") << "call " << call;
    }
}

// Mid-phrase, between calls of every length from 1 to 100 samples, the engine changes its vector
// level and now and then its path, and once it is prepared again at another rate; strokes and
// bends of up to an octave either way move the lines. What the string lanes, the body and the
// reverb keep from call to call must follow every change.
TEST (FastPath, FollowsLevelPathAndRateChangesBetweenCalls)
{
    const std::vector<SimdLevel> levels = levelsOfThisProcessor();
    // Each pair gives the first rate and the rate both engines are prepared at again at call 300.
    // The pairs move both up and down.
    const double rates[][2] { { 22050.0, 192000.0 }, { 44100.0, 88200.0 }, { 192000.0, 48000.0 }, { 96000.0, 176400.0 } };
    for (const auto& rate : rates)
    {
        SCOPED_TRACE (rate[0]);
        EngineParams params;
        params.resonance = 1.0f;
        params.spread = 2.0f;
        params.reverb = 0.6f;
        auto reference = prepareEngine (rate[0], params);
        auto changing = prepareEngine (rate[0], params);
        reference->setPath (EnginePath::Reference);

        std::vector<float> refLeft (100), refRight (100), left (100), right (100);
        for (int call = 0; call < 600; ++call)
        {
            if (call == 300)
            {
                reference->prepare (rate[1]);
                changing->prepare (rate[1]);
            }
            std::vector<std::array<std::uint8_t, 3>> messages;
            if (call % 23 == 0)
                messages.push_back ({ 0x90, static_cast<std::uint8_t> (40 + (call * 7) % 50), static_cast<std::uint8_t> (30 + call % 97) });
            if (call % 31 == 5)
                messages.push_back ({ 0xE0, 0, static_cast<std::uint8_t> ((call * 37) % 128) });
            for (const auto& m : messages)
            {
                handleMidiMessage (*reference, m.data(), 3);
                handleMidiMessage (*changing, m.data(), 3);
            }
            // The level changes on every call, cycling through all the levels available here, and
            // every 19th call (call % 19 == 18) switches to the reference path.
            changing->setSimdLevel (levels[static_cast<std::size_t> (call) % levels.size()]);
            changing->setPath (call % 19 == 18 ? EnginePath::Reference : EnginePath::Fast);

            // Call lengths run from 1 to 100. For example, call 1 gives 1 + 13 = 14, and call 8
            // gives 1 + 104 % 100 = 5.
            const int n = 1 + (call * 13) % 100;
            reference->render (refLeft.data(), refRight.data(), n);
            changing->render (left.data(), right.data(), n);
            const auto count = static_cast<std::size_t> (n);
            ASSERT_EQ (firstDifference (refLeft.data(), left.data(), count, "left"), "") << "call " << call << ", " << n << " samples";
            ASSERT_EQ (firstDifference (refRight.data(), right.data(), count, "right"), "") << "call " << call << ", " << n << " samples";
        }
        // The buffer holds the last call's samples on top of earlier ones, so this checks that the
        // run had not died away to silence.
        EXPECT_FALSE (isSilent (refLeft));
    }
}

// The engine and the buffers are made before the counter, so only the scene's playback at each
// level is counted.
TEST (FastPath, RendersWithoutAllocating)
{
    const scenes::Scene scene = scenes::shortened (scenes::worstCase(), 1.5);
    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        auto engine = prepareEngine (48000.0, scene.params);
        engine->setSimdLevel (level);
        const std::size_t frames = scenes::sceneFrames (scene, 48000.0);
        std::vector<float> left (frames), right (frames);
        const test::AllocationCounter allocations;
        phrase::playEvents (*engine, scene.params, scene.events, left.data(), right.data(), frames, scenes::kSceneBlockSize);
        EXPECT_EQ (allocations.count(), 0u);
    }
}
} // namespace velmora
