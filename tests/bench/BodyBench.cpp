#include "BodyConvolver.h"
#include "BodyResponse.h"
#include "HalfBandDecimator.h"
#include "OutputChain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{
const BodyResponses& body48k()
{
    static const BodyResponses body = buildBodyResponses (48000.0);
    return body;
}

std::vector<float> noise (std::size_t length)
{
    std::vector<float> x (length);
    std::uint32_t state = 12345;
    for (float& v : x)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<float> (state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
    return x;
}
} // namespace

// One convolver with the 48 kHz body (75 partitions): the direct head on every sample plus the
// partition step once every 256 samples. The engine runs two of these per host sample.
static void BM_BodyConvolverPerSample (benchmark::State& state)
{
    BodyConvolver convolver;
    convolver.prepare (body48k().LL, body48k().LR);
    const std::vector<float> input = noise (4096);
    std::size_t i = 0;
    for (auto _ : state)
    {
        float a, b;
        convolver.process (input[i], a, b);
        benchmark::DoNotOptimize (a);
        benchmark::DoNotOptimize (b);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_BodyConvolverPerSample);

// The partition step alone: one 512-point forward transform, 2 x 74 x 512 complex
// multiply-adds, two 512-point inverse transforms.
static void BM_BodyConvolverPartitionStep (benchmark::State& state)
{
    BodyConvolver convolver;
    convolver.prepare (body48k().LL, body48k().LR);
    const std::vector<float> input = noise (256);
    for (float x : input)
    {
        float a, b;
        convolver.process (x, a, b);
    }
    for (auto _ : state)
    {
        convolver.processPartition();
        benchmark::DoNotOptimize (convolver.tailA.data());
    }
}
BENCHMARK (BM_BodyConvolverPartitionStep);

static void BM_BuildBodyResponses (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    for (auto _ : state)
    {
        BodyResponses body = buildBodyResponses (rate);
        benchmark::DoNotOptimize (body.LL.data());
    }
}
BENCHMARK (BM_BuildBodyResponses)->Arg (22050)->Arg (44100)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond);

// Both decimators for one host sample.
static void BM_HalfBandDecimatorPair (benchmark::State& state)
{
    HalfBandDecimator left, right;
    const std::vector<float> input = noise (4096);
    std::size_t i = 0;
    for (auto _ : state)
    {
        float l = left.process (input[i], input[i + 1]);
        float r = right.process (input[i + 2], input[i + 3]);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        i = (i + 4) & 4095;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_HalfBandDecimatorPair);

// The output chain on one stereo sample with both shelves and the reverb active.
static void BM_OutputChain (benchmark::State& state)
{
    OutputStage output;
    output.prepare (48000.0);
    output.update (3.0f, -3.0f, 0.4f);
    float dc[4] {};
    const std::vector<float> input = noise (4096);
    std::size_t i = 0;
    for (auto _ : state)
    {
        float l = input[i], r = input[i + 1];
        processOutputChain (l, r, 0.8f, 0.2f, 0.53f, dc, output);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        i = (i + 2) & 4095;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_OutputChain);
