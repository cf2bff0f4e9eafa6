#include "SantoorEngine.h"
#include "StringDesign.h"
#include "StringWaveguide.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// The audio thread renders with flush-to-zero and denormals-are-zero; a decaying string measured
// without them spends its time in denormal arithmetic.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

std::unique_ptr<velmora::SantoorEngine> preparedEngine()
{
    auto engine = std::make_unique<velmora::SantoorEngine>();
    engine->allocateCourseLines (engine->internalRate);
    engine->buildStringSet (engine->currentParams);
    engine->reset();
    return engine;
}

// A full rebuild with every course's designs: what a change of decay costs at the start of a block.
void rebuildStringSet (benchmark::State& state)
{
    auto engine = preparedEngine();
    velmora::EngineParams params;
    params.thaat = static_cast<int> (state.range (0));
    int flip = 0;
    for (auto _ : state)
    {
        params.decay = (flip ^= 1) ? 0.5f : 1.0f;
        engine->buildStringSet (params);
        benchmark::DoNotOptimize (engine->courses[0].designs[0].loopDelay);
    }
    state.counters["courses"] = engine->stringSet.count;
}
BENCHMARK (rebuildStringSet)->Arg (0)->Arg (10)->Unit (benchmark::kMicrosecond);

void designLowString (benchmark::State& state)
{
    const double f = 97.99885899543733;
    const auto modes = velmora::buildDispersionModes (43, f, 96000.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::designString (f, 0.00023993, 0.9, 2.0, 96000.0, modes));
}
BENCHMARK (designLowString);

// One waveguide step with the given number of dispersion sections (per internal-rate sample).
void waveguideTick (benchmark::State& state)
{
    const int note = static_cast<int> (state.range (0));
    const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const auto design = velmora::designString (f, 0.0002, 0.9, 2.0, 96000.0, velmora::buildDispersionModes (note, f, 96000.0));
    flushDenormals();
    velmora::StringWaveguide s;
    s.allocate (velmora::courseLineLength (note - 43, 96000.0));
    s.strikePosition = 0.085;
    s.split (design.loopDelay);
    s.applyDesign (design);
    s.tick (1.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        const float atBridge = s.lines[2].read();
        benchmark::DoNotOptimize (s.tick (0.0f, atBridge, 0.999f));
    }
    state.counters["sections"] = s.sectionCount;
}
BENCHMARK (waveguideTick)->Arg (43)->Arg (60)->Arg (86);
} // namespace
