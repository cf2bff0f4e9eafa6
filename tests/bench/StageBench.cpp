// The stages around the string model, straightforward and fast, in nanoseconds per host sample
// (ns_<path>): each fast stage against the sample-by-sample code it replaces, in the same run.
// Host rates in tenths of a hertz, as in EngineBench.cpp.

#include "BodyConvolver.h"
#include "BodyResponse.h"
#include "DenormalFlush.h"
#include "HalfBandDecimator.h"
#include "OutputChain.h"
#include "StrokeNoise.h"
#include "Xorshift.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace velmora;

constexpr int kCall = 32;

// Noise in [-0.5, 0.5), from the engine's own generator.
std::vector<float> noise (std::size_t length)
{
    std::vector<float> x (length);
    std::uint32_t state = 12345;
    for (float& v : x)
        v = 0.5f * nextSignedRandom (state);
    return x;
}

const BodyResponses& bodyAt (double rate)
{
    static std::map<double, BodyResponses> cache;
    auto found = cache.find (rate);
    if (found == cache.end())
        found = cache.emplace (rate, buildBodyResponses (rate)).first;
    return found->second;
}

std::vector<std::pair<std::string, SimdLevel>> levels()
{
    std::vector<std::pair<std::string, SimdLevel>> list;
    const std::pair<SimdLevel, const char*> all[] { { SimdLevel::Sse2, "sse2" }, { SimdLevel::Avx2, "avx2" }, { SimdLevel::Avx512, "avx512" } };
    for (const auto& [level, name] : all)
        if (usableSimdLevel (level) == level)
            list.emplace_back (name, level);
    return list;
}

// Seconds per call of `body` over `calls` calls: the least of five trials, the one other processes on
// the machine disturbed least.
template <typename Body>
double secondsPerCall (int calls, Body&& body)
{
    double least = 1e30;
    for (int trial = 0; trial < 5; ++trial)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; ++c)
            body (c);
        least = std::min (least, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / calls);
    }
    return least;
}

// Both body convolvers, as the engine runs them, in calls of 32 samples.
void bodyPair (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    const double rate = static_cast<double> (state.range (0)) / 10.0;
    const BodyResponses& body = bodyAt (rate);
    const std::vector<float> input = noise (1 << 16);
    constexpr int kCalls = 1024;
    const auto slice = [&input] (int c) { return input.data() + (c * kCall) % (1 << 16); };

    for (auto _ : state)
    {
        BodyConvolver left, right;
        left.prepare (body.LL, body.LR);
        right.prepare (body.RL, body.RR);
        float out[4][kCall];
        const double reference = secondsPerCall (kCalls, [&] (int c)
        {
            const float* x = slice (c);
            for (int i = 0; i < kCall; ++i)
            {
                left.process (x[i], out[0][i], out[1][i]);
                right.process (-x[i], out[2][i], out[3][i]);
            }
            benchmark::DoNotOptimize (out);
        });
        state.counters["ns_reference"] = 1e9 * reference / kCall;
        for (const auto& [name, level] : levels())
        {
            const double fast = secondsPerCall (kCalls, [&, level = level] (int c)
            {
                const float* x = slice (c);
                left.processBlock (x, out[0], out[1], kCall, level);
                right.processBlock (x, out[2], out[3], kCall, level);
                benchmark::DoNotOptimize (out);
            });
            state.counters["ns_fast_" + name] = 1e9 * fast / kCall;
        }
        state.counters["partitions"] = left.partitionCount;
    }
}

// Both decimators: 64 internal-rate samples into 32 host-rate ones per call.
void decimatorPair (benchmark::State& state)
{
    const std::vector<float> input = noise (1 << 16);
    constexpr int kCalls = 1 << 14;
    const auto slice = [&input] (int c) { return input.data() + (c * 2 * kCall) % (1 << 16); };
    for (auto _ : state)
    {
        HalfBandDecimator left, right;
        float out[2][kCall];
        const double reference = secondsPerCall (kCalls, [&] (int c)
        {
            const float* x = slice (c);
            for (int i = 0; i < kCall; ++i)
            {
                out[0][i] = left.process (x[2 * i], x[2 * i + 1]);
                out[1][i] = right.process (x[2 * i + 1], x[2 * i]);
            }
            benchmark::DoNotOptimize (out);
        });
        state.counters["ns_reference"] = 1e9 * reference / kCall;
        for (const auto& [name, level] : levels())
        {
            const double fast = secondsPerCall (kCalls, [&, level = level] (int c)
            {
                left.processBlock (slice (c), out[0], kCall, level);
                right.processBlock (slice (c), out[1], kCall, level);
                benchmark::DoNotOptimize (out);
            });
            state.counters["ns_fast_" + name] = 1e9 * fast / kCall;
        }
    }
}
// The output chain after the body (width, DC blocker, gain, both shelves, reverb at 0.2, soft clip)
// on both channels, in calls of 32 samples.
void outputChain (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    const double rate = static_cast<double> (state.range (0)) / 10.0;
    const std::vector<float> input = noise (1 << 16);
    constexpr int kCalls = 1 << 12;
    for (auto _ : state)
    {
        OutputStage stage;
        stage.prepare (rate);
        stage.update (3.0f, -3.0f, 0.4f);
        float dc[4] {};
        float out[2][kCall];
        const auto load = [&] (int c)
        {
            const float* x = input.data() + (c * 2 * kCall) % (1 << 16);
            std::copy_n (x, kCall, out[0]);
            std::copy_n (x + kCall, kCall, out[1]);
        };
        const double reference = secondsPerCall (kCalls, [&] (int c)
        {
            load (c);
            for (int i = 0; i < kCall; ++i)
                processOutputChain (out[0][i], out[1][i], 0.8f, 0.2f, 0.53f, dc, stage);
            benchmark::DoNotOptimize (out);
        });
        state.counters["ns_reference"] = 1e9 * reference / kCall;
        for (const auto& [name, level] : levels())
        {
            const double fast = secondsPerCall (kCalls, [&, level = level] (int c)
            {
                load (c);
                processOutputBlock (out[0], out[1], kCall, 0.8f, 0.2f, 0.53f, dc, stage, level);
                benchmark::DoNotOptimize (out);
            });
            state.counters["ns_fast_" + name] = 1e9 * fast / kCall;
        }
    }
}
// The stroke noise with the given number of voices sounding (the worst case has up to about five at
// once, the typical phrase one or two), per host sample, sample by sample and in runs of 32. Not
// vectorised: its voices draw one shared random sequence in voice order; the block form only visits
// the voices that sound.
void strokeNoise (benchmark::State& state)
{
    const ScopedFlushDenormals noDenormals;
    const int voices = static_cast<int> (state.range (0));
    constexpr int kSamples = 3000;
    const auto start = [voices] (StrokeNoiseVoices& bank)
    {
        for (int v = 0; v < voices; ++v)
            bank[static_cast<std::size_t> (v)].start (0.1f * static_cast<float> (v % 10), 1.0f, 0.5f, 48000.0);
    };
    for (auto _ : state)
    {
        StrokeNoiseVoices bank {};
        std::uint32_t rng = 31249;
        const double reference = secondsPerCall (1, [&] (int)
        {
            start (bank);
            float left = 0.0f, right = 0.0f;
            for (int i = 0; i < kSamples; ++i)
                addStrokeNoise (bank, rng, left, right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        });
        state.counters["ns_reference"] = 1e9 * reference / kSamples;

        const double fast = secondsPerCall (1, [&] (int)
        {
            start (bank);
            float left[kCall] {}, right[kCall] {};
            for (int i = 0; i + kCall <= kSamples; i += kCall)
                addStrokeNoiseBlock (bank, rng, left, right, kCall);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        });
        state.counters["ns_fast"] = 1e9 * fast / (kSamples / kCall * kCall);
    }
}
} // namespace

BENCHMARK (bodyPair)->Arg (441000)->Arg (480000)->Arg (960000)->Arg (1920000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (decimatorPair)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (strokeNoise)->Arg (1)->Arg (5)->Arg (24)->Iterations (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (outputChain)->Arg (480000)->Arg (1920000)->Iterations (1)->Unit (benchmark::kMillisecond);
