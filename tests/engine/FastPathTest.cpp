// The fast render path against the straightforward one: whole scenes rendered both ways must agree
// in every bit of every sample, at every vector level the processor offers.

#include "AllocationCounter.h"
#include "EngineDriver.h"
#include "EngineScenes.h"
#include "SantoorEngine.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <bit>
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

    struct Render
    {
        std::vector<float> left, right;
    };

    Render renderScene (const scenes::Scene& scene, double rate, EnginePath path, SimdLevel level)
    {
        auto engine = prepareEngine (rate, scene.params);
        engine->path = path;
        engine->setSimdLevel (level);
        const std::size_t frames = scenes::sceneFrames (scene, rate);
        Render out { std::vector<float> (frames), std::vector<float> (frames) };
        phrase::playEvents (*engine, scene.params, scene.events, out.left.data(), out.right.data(), frames,
                            scenes::kSceneBlockSize);
        return out;
    }

    // Empty when every sample matches bit for bit; otherwise where and how the first one differs.
    std::string firstDifference (const float* expected, const float* actual, std::size_t count, const char* channel)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (std::bit_cast<std::uint32_t> (expected[i]) != std::bit_cast<std::uint32_t> (actual[i]))
                return std::string (channel) + " sample " + std::to_string (i) + ": reference "
                     + std::to_string (expected[i]) + ", fast " + std::to_string (actual[i]);
        return {};
    }

    std::string firstDifference (const std::vector<float>& expected, const std::vector<float>& actual, const char* channel)
    {
        if (expected.size() != actual.size())
            return std::string (channel) + ": lengths differ";
        return firstDifference (expected.data(), actual.data(), expected.size(), channel);
    }

    bool isSilent (const std::vector<float>& x)
    {
        for (const float v : x)
            if (v != 0.0f)
                return false;
        return true;
    }

    using SceneCase = std::tuple<std::string, double>;

    scenes::Scene sceneNamed (const std::string& name)
    {
        return name == "worst" ? scenes::worstCase() : scenes::typical();
    }

    class FastPathScene : public ::testing::TestWithParam<SceneCase>
    {
    };
} // namespace

TEST_P (FastPathScene, MatchesTheReferenceBitForBitAtEveryVectorLevel)
{
    const auto& [name, rate] = GetParam();
    const scenes::Scene scene = sceneNamed (name);
    const Render reference = renderScene (scene, rate, EnginePath::Reference, SimdLevel::Sse2);
    ASSERT_FALSE (isSilent (reference.left));

    for (const SimdLevel level : levelsOfThisProcessor())
    {
        SCOPED_TRACE (simdLevelName (level));
        const Render fast = renderScene (scene, rate, EnginePath::Fast, level);
        EXPECT_EQ (firstDifference (reference.left, fast.left, "left"), "");
        EXPECT_EQ (firstDifference (reference.right, fast.right, "right"), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Scenes, FastPathScene,
                          ::testing::Combine (::testing::Values ("worst", "typical"), ::testing::Values (48000.0, 96000.0)),
                          [] (const auto& info)
                          {
                              return std::get<0> (info.param) + "_" + std::to_string (static_cast<int> (std::get<1> (info.param)));
                          });

TEST (FastPath, IsTheDefaultAndKeepsItsLevelWithinTheProcessor)
{
    SantoorEngine engine;
    EXPECT_EQ (engine.path, EnginePath::Fast);
    EXPECT_EQ (engine.getSimdLevel(), supportedSimdLevel());
    engine.setSimdLevel (SimdLevel::Avx512);
    EXPECT_EQ (engine.getSimdLevel(), supportedSimdLevel());
    engine.setSimdLevel (SimdLevel::Sse2);
    EXPECT_EQ (engine.getSimdLevel(), SimdLevel::Sse2);
}

// Calls of every length from 1 to 32 host samples (and the longer ones a caller may make) between
// strikes, so that the stages meet the body's 256-sample blocks and the decimators at every offset.
TEST (FastPath, MatchesTheReferenceForEveryCallLength)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EngineParams params;
        params.damping = 0.5f;
        auto reference = prepareEngine (rate, params);
        auto fast = prepareEngine (rate, params);
        reference->path = EnginePath::Reference;

        std::vector<float> refLeft (100), refRight (100), fastLeft (100), fastRight (100);
        int call = 0;
        for (int round = 0; round < 60; ++round)
        {
            for (int length = 1; length <= 32; ++length, ++call)
            {
                if (call % 37 == 0)
                {
                    const std::uint8_t on[3] { 0x90, static_cast<std::uint8_t> (43 + (call * 7) % 44), 100 };
                    handleMidiMessage (*reference, on, 3);
                    handleMidiMessage (*fast, on, 3);
                }
                if (call % 53 == 0)
                {
                    const std::uint8_t bend[3] { 0xE0, 0, static_cast<std::uint8_t> ((call * 11) % 128) };
                    handleMidiMessage (*reference, bend, 3);
                    handleMidiMessage (*fast, bend, 3);
                }
                const int n = call % 211 == 0 ? 100 : length;
                reference->render (refLeft.data(), refRight.data(), n);
                fast->render (fastLeft.data(), fastRight.data(), n);
                const auto count = static_cast<std::size_t> (n);
                ASSERT_EQ (firstDifference (refLeft.data(), fastLeft.data(), count, "left"), "") << "call " << call << ", " << n << " samples";
                ASSERT_EQ (firstDifference (refRight.data(), fastRight.data(), count, "right"), "") << "call " << call << ", " << n << " samples";
            }
        }
    }
}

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
