// The whole engine, as the plug-in drives it, on both render paths side by side in the same run:
// the straightforward reference and the fast path at every vector level the processor offers.
//
//   engineWorstCase/<rate>, engineTypical/<rate>: 10 s of a scene in host blocks of 128 samples.
//       load_<path> = CPU time / audio time (1.0 is one core fully busy in real time);
//       speedup = load_reference / load of the fast path at the best level.
//   engineBurst/<rate>: the worst case played five times on the reference and on the fast path at
//       the best level; each render call's time is the least of its five runs (the work of a call
//       is the same every time, so the least is the one that other processes on the machine did
//       not interrupt). burst_<path> is the longest such 32-sample call as a fraction of its own
//       32 samples of audio time.
//   rebuildA4/<rate>, rebuildDecay/<rate>: the first 400 blocks of the worst case with A4 or decay
//       automated, a new value every block: the string-set rebuild of the 44 chromatic courses at
//       the start of each block, in microseconds per rebuild (rebuild_us_<path>).
//
// Host rates are given in tenths of a hertz: 44.1, 48, 79.9 (the highest oversampled), 96 and
// 192 kHz. Loads and rebuilds are the thread's CPU time, the burst is wall time; run with
// --benchmark_repetitions for medians.

#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineScenes.h"
#include "EngineVariants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace velmora;

using bench::Variant;
using bench::variants;
using bench::threadSeconds;
using bench::hostRate;

std::unique_ptr<SantoorEngine> engineFor (const scenes::Scene& scene, double rate, const Variant& variant)
{
    auto engine = prepareEngine (rate, scene.params);
    engine->setPath (variant.path);
    engine->setSimdLevel (variant.level);
    return engine;
}

// Renders the scene through a freshly prepared engine; returns the CPU seconds of the rendering.
double renderSeconds (const scenes::Scene& scene, double rate, const Variant& variant, std::vector<float>& left,
                      std::vector<float>& right)
{
    auto engine = engineFor (scene, rate, variant);
    const double start = threadSeconds();
    phrase::playEvents (*engine, scene.params, scene.events, left.data(), right.data(), left.size(), scenes::kSceneBlockSize);
    const double seconds = threadSeconds() - start;
    benchmark::DoNotOptimize (left.data());
    benchmark::DoNotOptimize (right.data());
    return seconds;
}

void sceneLoad (benchmark::State& state, const scenes::Scene& scene)
{
    const double rate = hostRate (state);
    const std::size_t frames = scenes::sceneFrames (scene, rate);
    std::vector<float> left (frames), right (frames);
    const std::vector<Variant> list = variants();

    for (auto _ : state)
    {
        double reference = 0.0, best = 0.0;
        for (const Variant& v : list)
        {
            const double seconds = renderSeconds (scene, rate, v, left, right);
            state.counters["load_" + v.label] = seconds / scene.seconds;
            (v.path == EnginePath::Reference ? reference : best) = seconds;
        }
        state.counters["speedup"] = reference / best;
        state.SetIterationTime (best);
    }
}

void engineWorstCase (benchmark::State& state)
{
    sceneLoad (state, scenes::worstCase());
}

void engineTypical (benchmark::State& state)
{
    sceneLoad (state, scenes::typical());
}

// Times every render call of one playing of a scene, as the driver makes them.
class TimedCalls
{
public:
    TimedCalls (SantoorEngine& e, std::vector<double>& least, std::vector<int>& lengths)
        : engine (e), leastSeconds (least), callLengths (lengths) {}

    void play (const scenes::Scene& scene, float* left, float* right, std::size_t frames)
    {
        const ScopedFlushDenormals noDenormals;
        const double rate = engine.sampleRate;
        call = 0;
        std::size_t next = 0;
        for (std::size_t start = 0; start < frames; start += scenes::kSceneBlockSize)
        {
            const std::size_t length = std::min<std::size_t> (scenes::kSceneBlockSize, frames - start);
            engine.applyParams (scene.params);
            out = { left + start, right + start };
            BlockWalk<TimedCalls> walk (*this, static_cast<int> (length));
            for (; next < scene.events.size(); ++next)
            {
                const auto at = static_cast<std::size_t> (std::llround (std::max (scene.events[next].seconds, 0.0) * rate));
                if (at >= start + length)
                    break;
                walk.handleEvent (static_cast<int> (at - start), scene.events[next].bytes.data(), 3);
            }
            walk.finish();
        }
    }

    void renderRun (int start, int length) noexcept
    {
        engine.rollHeldNotes (length);
        const auto begin = std::chrono::steady_clock::now();
        engine.render (out.first + start, out.second + start, length);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        if (call == leastSeconds.size())
        {
            leastSeconds.push_back (seconds);
            callLengths.push_back (length);
        }
        else
        {
            leastSeconds[call] = std::min (leastSeconds[call], seconds);
        }
        ++call;
    }

    void handleEvent (const std::uint8_t* data, int size) noexcept { handleMidiMessage (engine, data, size); }

private:
    SantoorEngine& engine;
    std::vector<double>& leastSeconds;
    std::vector<int>& callLengths;
    std::pair<float*, float*> out {};
    std::size_t call = 0;
};

void engineBurst (benchmark::State& state)
{
    constexpr int kPlays = 5;
    const double rate = hostRate (state);
    const scenes::Scene scene = scenes::worstCase();
    const std::size_t frames = scenes::sceneFrames (scene, rate);
    std::vector<float> left (frames), right (frames);
    const double callSeconds = kMaxRenderSamples / rate;

    for (auto _ : state)
    {
        double best = 0.0;
        const std::vector<Variant> all = variants();
        for (const Variant& v : { all.front(), all.back() })
        {
            std::vector<double> least;
            std::vector<int> lengths;
            for (int play = 0; play < kPlays; ++play)
            {
                auto engine = engineFor (scene, rate, v);
                TimedCalls (*engine, least, lengths).play (scene, left.data(), right.data(), frames);
            }
            double longest = 0.0;
            for (std::size_t i = 0; i < least.size(); ++i)
                if (lengths[i] == kMaxRenderSamples)
                    longest = std::max (longest, least[i]);
            state.counters["burst_" + v.label] = longest / callSeconds;
            best = longest;
        }
        state.SetIterationTime (best);
    }
}

// The worst case played with one parameter automated: a new value, and so a rebuild, at the start of
// every block. Only the rebuilds are timed; the blocks between them leave the caches as playing does.
void rebuild (benchmark::State& state, bool automateA4)
{
    constexpr int kRebuilds = 400;
    const double rate = hostRate (state);
    const scenes::Scene scene = scenes::worstCase();
    const ScopedFlushDenormals noDenormals;

    for (auto _ : state)
    {
        double best = 0.0;
        for (const Variant& v : variants())
        {
            auto engine = engineFor (scene, rate, v);
            float left[scenes::kSceneBlockSize], right[scenes::kSceneBlockSize];
            EngineParams params = scene.params;
            std::size_t next = 0;
            double seconds = 0.0;
            for (int k = 1; k <= kRebuilds; ++k)
            {
                if (automateA4)
                    params.a4 = 440.0f + 0.01f * static_cast<float> (k);
                else
                    params.decay = 2.0f - 0.004f * static_cast<float> (k);
                const double start = threadSeconds();
                engine->applyParams (params);
                seconds += threadSeconds() - start;

                // The block, with the scene's strikes that fall into it.
                const auto blockStart = static_cast<std::size_t> (k - 1) * scenes::kSceneBlockSize;
                BlockRenderer renderer (*engine, left, right, scenes::kSceneBlockSize);
                for (; next < scene.events.size(); ++next)
                {
                    const auto at = static_cast<std::size_t> (std::llround (scene.events[next].seconds * rate));
                    if (at >= blockStart + scenes::kSceneBlockSize)
                        break;
                    renderer.handleEvent (static_cast<int> (at - blockStart), scene.events[next].bytes.data(), 3);
                }
                renderer.finish();
            }
            benchmark::DoNotOptimize (left);
            const double perRebuild = seconds / kRebuilds;
            state.counters["rebuild_us_" + v.label] = 1e6 * perRebuild;
            best = perRebuild;
        }
        state.SetIterationTime (best);
    }
}

void rebuildA4 (benchmark::State& state)
{
    rebuild (state, true);
}

void rebuildDecay (benchmark::State& state)
{
    rebuild (state, false);
}

void hostRates (benchmark::internal::Benchmark* b)
{
    for (const std::int64_t tenths : { 441000, 480000, 799000, 960000, 1920000 })
        b->Arg (tenths);
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (engineWorstCase)->Apply (hostRates);
BENCHMARK (engineTypical)->Apply (hostRates);
BENCHMARK (engineBurst)->Apply (hostRates);
BENCHMARK (rebuildA4)->Apply (hostRates)->Unit (benchmark::kMicrosecond);
BENCHMARK (rebuildDecay)->Apply (hostRates)->Unit (benchmark::kMicrosecond);
