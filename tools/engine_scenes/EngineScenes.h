#pragma once

#include "EngineParams.h"
#include "EnginePhrase.h"

#include <cstddef>
#include <vector>

namespace velmora::scenes
{
// A stretch of playing: the parameters, the time-ordered events and its length.
struct Scene
{
    const char* name = "";
    EngineParams params;
    std::vector<phrase::PhraseEvent> events;
    double seconds = 0.0;
};

// Host block size the scenes are played in.
inline constexpr int kSceneBlockSize = 128;

// The hardest load on the string model: Chromatic, resonance 1, decay 2, spread 2, every one of the
// 44 courses struck within the first second, then left ringing; 10 s.
Scene worstCase();

// Typical playing: the default parameters, a melody of about six notes a second over two octaves
// with a mod-wheel roll on a held note; 10 s.
Scene typical();

// The first `seconds` of a scene (events after the cut are dropped).
Scene shortened (const Scene& scene, double seconds);

// Number of host samples a scene lasts at `sampleRate`.
std::size_t sceneFrames (const Scene& scene, double sampleRate) noexcept;
} // namespace velmora::scenes
