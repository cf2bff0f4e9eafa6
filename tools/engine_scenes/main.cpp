// Renders one of the engine's measurement scenes and prints its load (CPU time / audio time);
// a handle for profilers.
//   render_scene <worst|typical> [rate Hz] [seconds] [reference|fast] [sse2|avx2|avx512]

#include "EngineDriver.h"
#include "EngineScenes.h"
#include "ThreadTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using velmora::tools::threadSeconds;

// Only "sse2" and "avx2" are matched; any other text, a misspelling included, selects AVX-512
// without checking that the machine has it.
velmora::SimdLevel levelNamed (const char* name)
{
    if (std::strcmp (name, "sse2") == 0)
        return velmora::SimdLevel::Sse2;
    if (std::strcmp (name, "avx2") == 0)
        return velmora::SimdLevel::Avx2;
    return velmora::SimdLevel::Avx512;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace velmora;
    // Only the scene name is required; every later argument is positional, so choosing a SIMD
    // level also means giving rate, seconds and path.
    if (argc < 2 || (std::strcmp (argv[1], "worst") != 0 && std::strcmp (argv[1], "typical") != 0))
    {
        std::fprintf (stderr, "usage: render_scene <worst|typical> [rate Hz] [seconds] [reference|fast] [sse2|avx2|avx512]\n");
        return 2;
    }
    scenes::Scene scene = std::strcmp (argv[1], "worst") == 0 ? scenes::worstCase() : scenes::typical();
    // std::atof yields 0.0 for text that is no number, and such a rate is stopped only by the null
    // check after prepareEngine.
    const double rate = argc > 2 ? std::atof (argv[2]) : 48000.0;
    if (argc > 3)
        scene = scenes::shortened (scene, std::atof (argv[3]));
    // Any fourth argument other than exactly "reference", "fast" or a typo alike, selects the fast
    // path.
    const bool reference = argc > 4 && std::strcmp (argv[4], "reference") == 0;

    auto engine = prepareEngine (rate, scene.params);
    if (engine == nullptr)
    {
        std::fprintf (stderr, "unusable rate\n");
        return 2;
    }
    engine->setPath (reference ? EnginePath::Reference : EnginePath::Fast);
    engine->setSimdLevel (argc > 5 ? levelNamed (argv[5]) : supportedSimdLevel());

    const std::size_t frames = scenes::sceneFrames (scene, rate);
    std::vector<float> left (frames), right (frames);
    // The clock covers only playEvents: preparing the engine and allocating the output buffers
    // stay out of the measured time.
    const double start = threadSeconds();
    phrase::playEvents (*engine, scene.params, scene.events, left.data(), right.data(), frames, scenes::kSceneBlockSize);
    const double seconds = threadSeconds() - start;
    std::printf ("%s at %.1f Hz, %.2f s, %s %s: load %.4f\n", scene.name, rate, scene.seconds,
                 reference ? "reference" : "fast", simdLevelName (engine->getSimdLevel()), seconds / scene.seconds);
    // The printed load is thread CPU seconds over the scene's audio seconds: 0.5 s of CPU for a 10
    // s scene prints 0.0500, and anything above 1 could not keep up in real time.
    return 0;
}
