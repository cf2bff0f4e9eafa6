// What an instance costs once its notes have ended: a short phrase, then silence until the output
// has been exactly zero for a second, then ten more seconds of silence.
//
//   engineSilence/<rate>: the engine in host blocks of 128 samples, on the reference path and on the
//       fast path at every vector level the processor offers, side by side in the same run.
//       tail_<path> = CPU time / audio time from the end of the phrase to the end of that second of
//       zeros; idle_<path> = the same over the ten seconds after it; tail_s = seconds from the end of
//       the phrase to the last sample that is not zero (the same on every path).
//   pluginSilence/<rate>/<block>: the built plug-in, loaded and driven by the test host in host blocks
//       of <block> samples; tail and idle as above, from the audio thread's CPU time in the plug-in's
//       process calls. The environment variable VELMORA_BENCH_CLAP, when set, names the .clap to load
//       instead of the one built with the benchmark.
//
// Host rates are given in tenths of a hertz: 44.1, 48, 96 and 192 kHz. Run with
// --benchmark_repetitions for medians.

#include "DenormalFlush.h"
#include "EngineDriver.h"
#include "EngineScenes.h"
#include "EngineVariants.h"

#if defined(VELMORA_CLAP_PATH)
#include "PluginInstance.h"
#include "PluginModule.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
using namespace velmora;

constexpr double kPhraseSeconds = 2.0;
constexpr double kZeroSeconds = 1.0;   // of exact zeros that end the tail
constexpr double kIdleSeconds = 10.0;
constexpr double kLongestTail = 60.0;  // a tail still sounding after this is reported as it is

using bench::hostRate;
using bench::threadSeconds;
using bench::Variant;
using bench::variants;

// The first seconds of the typical scene: the default parameters (reverb on), a melody and a roll.
scenes::Scene phrase()
{
    return scenes::shortened (scenes::typical(), kPhraseSeconds);
}

bool allZero (const float* x, std::size_t n) noexcept
{
    return std::all_of (x, x + n, [] (float v) { return v == 0.0f; });
}

// Follows the output after the phrase: where the last sound was and when a second of zeros is done.
class TailWatch
{
public:
    explicit TailWatch (double rate) : zerosNeeded (static_cast<std::size_t> (kZeroSeconds * rate)) {}

    // One block of output, both channels; true while the tail still goes on.
    bool add (const float* left, const float* right, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            if (left[i] != 0.0f || right[i] != 0.0f)
            {
                lastSound = frames + i + 1;
                zeros = 0;
            }
            else
            {
                ++zeros;
            }
        }
        frames += n;
        return zeros < zerosNeeded;
    }

    std::size_t framesSoFar() const noexcept { return frames; }
    std::size_t soundFrames() const noexcept { return lastSound; }

private:
    std::size_t zerosNeeded;
    std::size_t frames = 0;
    std::size_t lastSound = 0;
    std::size_t zeros = 0;
};

void renderSilentBlock (SantoorEngine& engine, const EngineParams& params, float* left, float* right, int n) noexcept
{
    engine.applyParams (params);
    BlockRenderer renderer (engine, left, right, n);
    renderer.finish();
}

void engineSilence (benchmark::State& state)
{
    constexpr int kBlock = scenes::kSceneBlockSize;
    const double rate = hostRate (state);
    const scenes::Scene scene = phrase();
    const std::size_t phraseFrames = scenes::sceneFrames (scene, rate);
    std::vector<float> left (phraseFrames), right (phraseFrames);
    float blockLeft[kBlock], blockRight[kBlock];
    const auto idleBlocks = static_cast<std::size_t> (kIdleSeconds * rate) / kBlock;

    for (auto _ : state)
    {
        double best = 0.0;
        for (const Variant& v : variants())
        {
            auto engine = prepareEngine (rate, scene.params);
            engine->setPath (v.path);
            engine->setSimdLevel (v.level);
            phrase::playEvents (*engine, scene.params, scene.events, left.data(), right.data(), phraseFrames, kBlock);

            const ScopedFlushDenormals noDenormals;
            TailWatch watch (rate);
            double tailSeconds = 0.0;
            bool going = true;
            while (going && static_cast<double> (watch.framesSoFar()) < kLongestTail * rate)
            {
                const double start = threadSeconds();
                renderSilentBlock (*engine, scene.params, blockLeft, blockRight, kBlock);
                tailSeconds += threadSeconds() - start;
                going = watch.add (blockLeft, blockRight, kBlock);
            }

            bool silent = true;
            const double start = threadSeconds();
            for (std::size_t b = 0; b < idleBlocks; ++b)
            {
                renderSilentBlock (*engine, scene.params, blockLeft, blockRight, kBlock);
                silent = silent && allZero (blockLeft, kBlock) && allZero (blockRight, kBlock);
            }
            const double idleSeconds = threadSeconds() - start;
            if (! silent)
                state.SkipWithError ("the silence after the tail is not all zeros");

            state.counters["tail_s"] = static_cast<double> (watch.soundFrames()) / rate;
            state.counters["tail_" + v.label] = tailSeconds * rate / static_cast<double> (watch.framesSoFar());
            state.counters["idle_" + v.label] = idleSeconds * rate / static_cast<double> (idleBlocks * kBlock);
            best = idleSeconds;
        }
        state.SetIterationTime (best);
    }
}

void engineRates (benchmark::internal::Benchmark* b)
{
    for (const std::int64_t tenths : { 441000, 480000, 960000, 1920000 })
        b->Arg (tenths);
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}

BENCHMARK (engineSilence)->Apply (engineRates);

#if defined(VELMORA_CLAP_PATH)
using namespace velmora::testhost;

void pluginSilence (benchmark::State& state)
{
    const double rate = hostRate (state);
    const auto block = static_cast<std::uint32_t> (state.range (1));
    const scenes::Scene scene = phrase();
    // VELMORA_BENCH_CLAP names another build of the plug-in to measure, an older one for instance.
    const char* other = std::getenv ("VELMORA_BENCH_CLAP");
    const PluginModule module (other != nullptr ? other : VELMORA_CLAP_PATH);

    for (auto _ : state)
    {
        TestHost host;
        PluginInstance instance (host, module.create (host));
        if (! instance.init() || ! instance.activate (rate, 1, block) || ! instance.startProcessing())
        {
            state.SkipWithError ("the plug-in did not start");
            return;
        }
        AudioPort output (2, block);
        OutputEvents out;
        EventList in;

        // The phrase, its events at their sample positions.
        const std::size_t phraseFrames = scenes::sceneFrames (scene, rate);
        std::size_t next = 0;
        for (std::size_t start = 0; start < phraseFrames; start += block)
        {
            in.clear();
            for (; next < scene.events.size(); ++next)
            {
                const auto at = static_cast<std::size_t> (std::llround (scene.events[next].seconds * rate));
                if (at >= start + block)
                    break;
                const auto time = static_cast<std::uint32_t> (at - start);
                const auto& bytes = scene.events[next].bytes;
                const auto key = static_cast<std::int16_t> (bytes[1]);
                if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
                    in.noteOn (time, key, bytes[2] / 127.0);
                else if ((bytes[0] & 0xF0) == 0x80 || (bytes[0] & 0xF0) == 0x90)
                    in.noteOff (time, key, 0.0);
                else
                    in.midi (time, bytes[0], bytes[1], bytes[2]);
            }
            instance.process (block, &output, in, out);
            out.clear();
        }

        in.clear();
        TailWatch watch (rate);
        double tailSeconds = 0.0;
        bool going = true;
        while (going && static_cast<double> (watch.framesSoFar()) < kLongestTail * rate)
        {
            instance.process (block, &output, in, out);
            tailSeconds += instance.lastAudioThreadSeconds();
            going = watch.add (output.channel (0), output.channel (1), block);
        }

        const auto idleBlocks = static_cast<std::size_t> (kIdleSeconds * rate) / block;
        double idleSeconds = 0.0;
        bool silent = true;
        for (std::size_t b = 0; b < idleBlocks; ++b)
        {
            instance.process (block, &output, in, out);
            idleSeconds += instance.lastAudioThreadSeconds();
            silent = silent && allZero (output.channel (0), block) && allZero (output.channel (1), block);
        }
        if (! silent)
            state.SkipWithError ("the silence after the tail is not all zeros");

        state.counters["tail_s"] = static_cast<double> (watch.soundFrames()) / rate;
        state.counters["tail"] = tailSeconds * rate / static_cast<double> (watch.framesSoFar());
        state.counters["idle"] = idleSeconds * rate / static_cast<double> (idleBlocks * block);
        state.SetIterationTime (idleSeconds);
    }
}

void pluginRates (benchmark::internal::Benchmark* b)
{
    for (const std::int64_t tenths : { 441000, 480000, 960000, 1920000 })
        for (const std::int64_t block : { 128, 512 })
            b->Args ({ tenths, block });
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}

BENCHMARK (pluginSilence)->Apply (pluginRates);
#endif
} // namespace
