// The string stage alone, side by side: the scalar update (tickStrings once per internal sample)
// against the string bank at each vector level, on the same ringing scene. One iteration is one
// render call's worth of internal samples (32 host samples). Reported as ns per internal sample and
// as load: CPU time per second of string audio at the scene's internal rate; least_load is the
// same for the fastest single call.

#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "StringBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using velmora::SimdLevel;
using velmora::StringBank;

enum Scene
{
    kWorstCase, // Chromatic, resonance 1, decay 2, spread 2, every course struck
    kTypical,   // defaults, a handful of courses struck, the rest ringing in sympathy
};

std::unique_ptr<velmora::SantoorEngine> ringingScene (Scene scene, double hostRate)
{
    velmora::EngineParams params;
    if (scene == kWorstCase)
    {
        params.thaat = 10;
        params.resonance = 1.0f;
        params.decay = 2.0f;
        params.spread = 2.0f;
    }
    auto engine = velmora::prepareEngine (hostRate, params);
    const int strikes = scene == kWorstCase ? engine->stringSet.count : 6;
    std::array<float, 32> left {}, right {};
    for (int i = 0; i < strikes; ++i)
    {
        engine->strike ((i * 5) % engine->stringSet.count, 0.8f);
        for (int call = 0; call < 10; ++call)
            engine->render (left.data(), right.data(), 32);
    }
    // Past every contact window: what the stage spends most of its time on.
    for (int call = 0; call < 50; ++call)
        engine->render (left.data(), right.data(), 32);
    return engine;
}

// The least wall time of one iteration: the call that nothing else on the machine interrupted or
// slowed, a steadier figure than the mean on a shared machine.
class LeastCall
{
public:
    template <typename Call>
    void time (Call&& call)
    {
        const auto begin = std::chrono::steady_clock::now();
        call();
        least = std::min (least, std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count());
    }

    double seconds() const noexcept { return least; }

private:
    double least = std::numeric_limits<double>::infinity();
};

void report (benchmark::State& state, const velmora::SantoorEngine& engine, int samplesPerCall, const LeastCall& least)
{
    const double samples = static_cast<double> (state.iterations()) * samplesPerCall;
    state.counters["ns/sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load"] = benchmark::Counter (samples / engine.internalRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["least_load"] = least.seconds() / (samplesPerCall / engine.internalRate);
}

// Arguments: scene, host rate in Hz.
void stringsScalar (benchmark::State& state)
{
    velmora::ScopedFlushDenormals flush;
    auto engine = ringingScene (static_cast<Scene> (state.range (0)), static_cast<double> (state.range (1)));
    const int n = 32 * engine->oversample;
    const float drive = engine->currentParams.resonance * 0.4f;
    std::vector<float> left (static_cast<std::size_t> (n)), right (left.size());
    LeastCall least;
    for (auto _ : state)
    {
        least.time ([&]
        {
            for (int t = 0; t < n; ++t)
            {
                float l = 0.0f, r = 0.0f;
                engine->tickStrings (l, r, drive);
                left[static_cast<std::size_t> (t)] = l;
                right[static_cast<std::size_t> (t)] = r;
            }
        });
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    report (state, *engine, n, least);
}

// Arguments: scene, host rate in Hz, vector level (0 SSE2, 1 AVX2, 2 AVX-512, 3 chosen per call).
void stringsBank (benchmark::State& state)
{
    // Level 3: the level the engine picks call by call (StringBank::fittingLevel).
    const bool fitting = state.range (2) == 3;
    const auto level = fitting ? velmora::supportedSimdLevel() : static_cast<SimdLevel> (state.range (2));
    if (! fitting && velmora::usableSimdLevel (level) != level)
    {
        state.SkipWithError ("vector level not available on this machine");
        return;
    }
    velmora::ScopedFlushDenormals flush;
    auto engine = ringingScene (static_cast<Scene> (state.range (0)), static_cast<double> (state.range (1)));
    auto bank = std::make_unique<velmora::StringBank>();
    const int n = 32 * engine->oversample;
    const float drive = engine->currentParams.resonance * 0.4f;
    std::vector<float> left (static_cast<std::size_t> (n)), right (left.size());
    LeastCall least;
    for (auto _ : state)
    {
        least.time ([&]
        {
            const SimdLevel used = fitting ? StringBank::fittingLevel (engine->courses.data(), engine->stringSet.count, level) : level;
            bank->render (engine->courses.data(), engine->stringSet.count, engine->bridgeCoupling, drive, left.data(), right.data(), n, used);
        });
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    report (state, *engine, n, least);
    state.SetLabel (fitting ? std::string ("fitting, up to ") + velmora::simdLevelName (level) : std::string (velmora::simdLevelName (level)));
}

void scalarScenes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "scene", "rate" });
    for (const int scene : { kWorstCase, kTypical })
        for (const int rate : { 48000, 96000, 192000 })
            b->Args ({ scene, rate });
}

void bankScenes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "scene", "rate", "level" });
    for (const int scene : { kWorstCase, kTypical })
        for (const int rate : { 48000, 96000, 192000 })
            for (const int level : { 0, 1, 2, 3 })
                b->Args ({ scene, rate, level });
}
} // namespace

BENCHMARK (stringsScalar)->Apply (scalarScenes)->Unit (benchmark::kMicrosecond);
BENCHMARK (stringsBank)->Apply (bankScenes)->Unit (benchmark::kMicrosecond);
