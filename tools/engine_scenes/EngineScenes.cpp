/*
 * Builds fixed scenes of playing for the engine, each a name, parameters, MIDI events with times
 * in seconds, and a length. Callers may shorten a scene and turn its length into host samples at a
 * given rate.
 */
#include "EngineScenes.h"

#include "MidiBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::scenes
{
namespace
{
    constexpr double kSceneSeconds = 10.0;

    void sortByTime (std::vector<phrase::PhraseEvent>& events)
    {
        // Stable, so events at equal times keep the order they were pushed in.
        std::stable_sort (events.begin(), events.end(),
                          [] (const phrase::PhraseEvent& a, const phrase::PhraseEvent& b) { return a.seconds < b.seconds; });
    }
} // namespace

Scene worstCase()
{
    Scene scene;
    scene.name = "worst case";
    scene.params.thaat = 10; // Chromatic: all 44 courses
    scene.params.resonance = 1.0f;
    scene.params.decay = 2.0f;
    scene.params.spread = 2.0f;
    // Note 43 + i goes on at i / 44 s, so the last goes on at about 0.977 s; no note-off follows.
    for (int i = 0; i < 44; ++i)
        scene.events.push_back ({ i / 44.0, { midi::noteOn, static_cast<std::uint8_t> (43 + i), 110 } });
    scene.seconds = kSceneSeconds;
    return scene;
}

Scene typical()
{
    Scene scene;
    scene.name = "typical";
    const int scale[] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };
    int step = 0;
    for (double t = 0.0; t < kSceneSeconds - 0.5; t += 1.0 / 6.0, ++step)
    {
        if (t >= 4.0 && t < 6.0)
            continue; // the roll's turn
        // The walk folds 0..28 back onto the 15 steps: step 4 gives 20, then index 8, key 74.
        // Velocity runs 70..119.
        const int walk = (step * 5) % 29;
        const int key = scale[walk < 15 ? walk : 28 - walk];
        scene.events.push_back ({ t, { midi::noteOn, static_cast<std::uint8_t> (key), static_cast<std::uint8_t> (70 + (step * 13) % 50) } });
        scene.events.push_back ({ t + 0.15, { midi::noteOff, static_cast<std::uint8_t> (key), 0 } });
    }
    scene.events.push_back ({ 4.0, { midi::noteOn, 67, 90 } });
    scene.events.push_back ({ 4.05, { midi::controller, midi::modWheel, 100 } });
    scene.events.push_back ({ 5.9, { midi::controller, midi::modWheel, 0 } });
    scene.events.push_back ({ 6.0, { midi::noteOff, 67, 0 } });
    // The roll's events are pushed after the melody's later ones, so the list must be re-sorted by
    // time.
    sortByTime (scene.events);
    scene.seconds = kSceneSeconds;
    return scene;
}

Scene shortened (const Scene& scene, double seconds)
{
    Scene cut = scene;
    cut.seconds = std::min (scene.seconds, seconds);
    // A note-off at or after the cut is dropped too, so its note stays held.
    std::erase_if (cut.events, [&cut] (const phrase::PhraseEvent& e) { return e.seconds >= cut.seconds; });
    return cut;
}

std::size_t sceneFrames (const Scene& scene, double sampleRate) noexcept
{
    // Rounded: 10 s at 44100 Hz gives 441000 frames.
    return static_cast<std::size_t> (std::llround (scene.seconds * sampleRate));
}
} // namespace velmora::scenes
