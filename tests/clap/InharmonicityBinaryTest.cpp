// The built plug-in's strings against the stiff-string law, heard from outside: single notes played
// through the test host at every common host rate, their partials measured in the output.
#include "BinaryFixture.h"
#include "../engine/StiffString.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace velmora::test
{
namespace
{
using namespace testhost;

// B of a note as the instrument's design gives it: from 2.3993e-4 at note 43 falling by 2^(-1/14) a
// semitone below note 60, from 3.505e-4 at note 60 falling by 2^(-1/23) a semitone above.
double designB (int note)
{
    return note < 60 ? 2.3993e-4 * std::exp2 (-(note - 43) / 14.0) : 3.505e-4 * std::exp2 (-(note - 60) / 23.0);
}

// Left plus right of notes struck one a second with the sympathetic strings, the reverb, the unison
// spread and the stroke variation off, in the chromatic scale and equal temperament: for each note,
// from 0.1 s to 0.7 s after its strike. Each is released at 0.7 s and is 60 dB down 80 ms later.
std::vector<std::vector<float>> strike (double rate, const std::vector<int>& notes)
{
    PluginModule module { pluginPath };
    TestHost host;
    PluginInstance instance (host, module.create (host));
    EXPECT_TRUE (instance.init());
    EXPECT_TRUE (instance.activate (rate, 1, 512));
    EXPECT_TRUE (instance.startProcessing());

    EventList in;
    OutputEvents out;
    AudioPort output { 2, 512 };
    for (const char* id : { "resonance", "reverb", "spread", "variation" })
        in.paramValue (0, paramIdOf (id), 0.0);
    in.paramValue (0, paramIdOf ("thaat"), 1.0);      // Chromatic, the last choice
    in.paramValue (0, paramIdOf ("intonation"), 1.0); // Equal
    instance.process (512, &output, in, out);

    const auto second = static_cast<std::size_t> (rate);
    std::vector<std::vector<float>> heard (notes.size());
    for (std::size_t done = 0; done < notes.size() * second; done += 512)
    {
        in.clear();
        for (std::size_t k = 0; k < notes.size(); ++k)
        {
            const auto key = static_cast<int16_t> (notes[k]);
            const std::size_t on = k * second, off = on + 7 * second / 10;
            if (on >= done && on < done + 512)
                in.noteOn (static_cast<uint32_t> (on - done), key, 0.8);
            if (off >= done && off < done + 512)
                in.noteOff (static_cast<uint32_t> (off - done), key, 0.0);
        }
        EXPECT_EQ (instance.process (512, &output, in, out), CLAP_PROCESS_CONTINUE);
        for (std::size_t i = 0; i < 512; ++i)
        {
            const std::size_t at = done + i, k = at / second, since = at % second;
            if (k < notes.size() && since >= second / 10 && since < 7 * second / 10)
                heard[k].push_back (output.channel (0)[i] + output.channel (1)[i]);
        }
    }
    instance.stopProcessing();
    instance.deactivate();
    return heard;
}

// B fitted to partials 1-8 of the notes the loops used to stretch most (55 and 76) at every host rate:
// within 15 % of the design's at each, and within 10 % of each other across the rates.
TEST (InharmonicityBinary, PartialsFollowEachNotesBAtEveryHostRate)
{
    const std::vector<int> notes { 55, 76 };
    std::map<int, std::map<double, double>> shares;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto heard = strike (rate, notes);
        for (std::size_t k = 0; k < notes.size(); ++k)
        {
            const int note = notes[k];
            const double f = 440.0 * std::exp2 ((note - 69) / 12.0);
            const double b = designB (note);
            std::vector<double> law;
            for (int n = 1; n <= 8; ++n)
                law.push_back (n * f * std::sqrt (1.0 + b * n * n));
            const auto fit = fitStiffStringLaw (spectralPeaks (heard[k], rate, law, 0.02), law.size());
            shares[note][rate] = fit.inharmonicity / b;
            EXPECT_NEAR (shares[note][rate], 1.0, 0.15) << "note " << note << " at " << rate;
            EXPECT_LE (fit.rmsCents, 2.5) << "note " << note << " at " << rate;
        }
    }
    for (const auto& [note, byRate] : shares)
    {
        const auto [least, most] = std::minmax_element (byRate.begin(), byRate.end(),
                                                        [] (const auto& x, const auto& y) { return x.second < y.second; });
        EXPECT_LT (most->second - least->second, 0.1)
            << "note " << note << ": " << least->second << " at " << least->first << ", " << most->second << " at " << most->first;
    }
}
} // namespace
} // namespace velmora::test
