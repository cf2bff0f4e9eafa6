// The sound of the built "Velmora Santoor.clap" at the host rates a project may run at, measured
// from outside: parameters set through their texts, notes through the note port, audio analysed.
#include "BinaryFixture.h"
#include "Phrase.h"
#include "SoundSurvey.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmora::test
{
namespace
{

using namespace testhost;
using Settings = std::vector<std::pair<const char*, const char*>>;

// One stroke of `key` at MIDI velocity 100, held, through a fresh instance activated at `rate`
// with the parameters set by their texts, for `seconds`.
phrase::StereoAudio playStroke (double rate, const Settings& settings, int16_t key, double seconds)
{
    TestHost host;
    PluginModule module { pluginPath };
    PluginInstance instance (host, module.create (host));
    phrase::StereoAudio audio;
    audio.sampleRate = rate;
    if (! instance.init())
        return audio;

    EventList in;
    OutputEvents out;
    for (const auto& [id, text] : settings)
    {
        double value = 0.0;
        if (! instance.params()->text_to_value (instance.plugin(), paramIdOf (id), text, &value))
            return audio;
        in.paramValue (0, paramIdOf (id), value);
    }
    instance.flush (in, out);

    constexpr uint32_t block = 512;
    if (! instance.activate (rate, 1, block) || ! instance.startProcessing())
        return audio;
    AudioPort output (2, block);
    const auto frames = static_cast<size_t> (seconds * rate);
    while (audio.left.size() < frames)
    {
        in.clear();
        if (audio.left.empty())
            in.noteOn (0, key, 100.0 / 127.0);
        if (instance.process (block, &output, in, out) != CLAP_PROCESS_CONTINUE)
            break;
        audio.left.insert (audio.left.end(), output.channel (0), output.channel (0) + block);
        audio.right.insert (audio.right.end(), output.channel (1), output.channel (1) + block);
    }
    return audio;
}

const Settings equalChromaticDry { { "thaat", "Chromatic" }, { "intonation", "Equal" }, { "reverb", "0 %" } };

} // namespace

// The lowest course struck near its end rang for 5 ms at 192 kHz: nine quiet render calls came
// together while its first wave was still on its way to the bridge.
TEST (SoundBinary, LowCourseStruckNearItsEndRingsAtEveryRate)
{
    Settings settings = equalChromaticDry;
    settings.insert (settings.end(), { { "resonance", "0 %" }, { "variation", "0 %" }, { "strike", "0.05" } });

    const double at48k = survey::rmsDb (playStroke (48000.0, settings, 43, 0.52), 0.49, 0.51);
    EXPECT_GT (at48k, -40.0);
    for (const double rate : { 22050.0, 96000.0, 192000.0 })
        EXPECT_NEAR (survey::rmsDb (playStroke (rate, settings, 43, 0.52), 0.49, 0.51), at48k, 3.0) << rate;
}

// The opening of the host's phrase, played through the plug-in with its default parameters, has the
// same level at every rate: before, the body grew with the square root of the rate against its direct
// share and passed everything up to the host's Nyquist frequency (+4.2 dB at 192 kHz).
TEST (SoundBinary, PhraseKeepsItsLevelAtEveryRate)
{
    const auto notes = demoPhrase();
    const std::vector<PhraseNote> opening (notes.begin(), notes.begin() + 8);
    auto levelAt = [&] (double rate)
    {
        TestHost host;
        PluginModule module { pluginPath };
        PluginInstance instance (host, module.create (host));
        EXPECT_TRUE (instance.init());
        const Rendering rendering = renderPhrase (instance, opening, rate, 512, 0.5);
        phrase::StereoAudio audio;
        audio.sampleRate = rate;
        audio.left = rendering.left;
        audio.right = rendering.right;
        return survey::rmsDb (audio, 0.0, 2.0);
    };

    const double at48k = levelAt (48000.0);
    EXPECT_GT (at48k, -40.0);
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (levelAt (rate), at48k, 1.0) << rate;
}

} // namespace velmora::test
