// The whole engine, as the plug-in drives it: 10 s of audio in host blocks of 128 samples.
// Reported as load: CPU time per second of audio (1.0 is one core fully busy in real time).

#include "EngineDriver.h"
#include "EnginePhrase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
using velmora::phrase::PhraseEvent;

constexpr double kAudioSeconds = 10.0;
constexpr int kBlockSize = 128;

// Every one of the 44 courses struck within the first second, then left ringing.
std::vector<PhraseEvent> everyCourseStruck()
{
    std::vector<PhraseEvent> events;
    for (int i = 0; i < 44; ++i)
        events.push_back ({ i / 44.0, { 0x90, static_cast<std::uint8_t> (43 + i), 110 } });
    return events;
}

// A melody of about six notes a second over two octaves, with a mod-wheel roll on a held note.
std::vector<PhraseEvent> melodicPhrase()
{
    const int scale[] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };
    std::vector<PhraseEvent> events;
    int step = 0;
    for (double t = 0.0; t < kAudioSeconds - 0.5; t += 1.0 / 6.0, ++step)
    {
        if (t >= 4.0 && t < 6.0)
            continue;
        const int walk = (step * 5) % 29;
        const int key = scale[walk < 15 ? walk : 28 - walk];
        events.push_back ({ t, { 0x90, static_cast<std::uint8_t> (key), static_cast<std::uint8_t> (70 + (step * 13) % 50) } });
        events.push_back ({ t + 0.15, { 0x80, static_cast<std::uint8_t> (key), 0 } });
    }
    events.push_back ({ 4.0, { 0x90, 67, 90 } });
    events.push_back ({ 4.05, { 0xB0, 1, 100 } });
    events.push_back ({ 5.9, { 0xB0, 1, 0 } });
    events.push_back ({ 6.0, { 0x80, 67, 0 } });
    std::stable_sort (events.begin(), events.end(), [] (const PhraseEvent& a, const PhraseEvent& b) { return a.seconds < b.seconds; });
    return events;
}

void renderEngine (benchmark::State& state, const velmora::EngineParams& params, const std::vector<PhraseEvent>& events)
{
    const double rate = static_cast<double> (state.range (0)) / 10.0;
    const auto frames = static_cast<std::size_t> (kAudioSeconds * rate);
    std::vector<float> left (frames), right (frames);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = velmora::prepareEngine (rate, params);
        state.ResumeTiming();

        velmora::phrase::playEvents (*engine, params, events, left.data(), right.data(), frames, kBlockSize);
        benchmark::DoNotOptimize (left.data());

        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["load"] = benchmark::Counter (kAudioSeconds * static_cast<double> (state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void engineWorstCase (benchmark::State& state)
{
    velmora::EngineParams params;
    params.thaat = 10; // Chromatic: all 44 courses
    params.resonance = 1.0f;
    params.decay = 2.0f;
    params.spread = 2.0f;
    renderEngine (state, params, everyCourseStruck());
}

void engineTypical (benchmark::State& state)
{
    renderEngine (state, velmora::EngineParams {}, melodicPhrase());
}

// Host rates in tenths of a hertz: 44.1, 48, 79.9 (the highest oversampled), 96 and 192 kHz.
void hostRates (benchmark::internal::Benchmark* b)
{
    for (const std::int64_t tenths : { 441000, 480000, 799000, 960000, 1920000 })
        b->Arg (tenths);
    b->Iterations (1)->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (engineWorstCase)->Apply (hostRates);
BENCHMARK (engineTypical)->Apply (hostRates);
