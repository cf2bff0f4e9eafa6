// The built plug-in's strings against the stiff-string law, heard from outside: single notes played
// through the test host at every common host rate, their partials measured in the output.
#include "BinaryFixture.h"
#include "../engine/StiffString.h"

#include <cmath>
#include <map>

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

// Left plus right of one note struck with the sympathetic strings, the reverb, the unison spread and
// the stroke variation off, in the chromatic scale and equal temperament, from 0.1 s to 0.7 s.
std::vector<float> strike (double rate, int note)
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

    std::vector<float> mono;
    const auto from = static_cast<std::size_t> (0.1 * rate);
    const auto to = static_cast<std::size_t> (0.7 * rate);
    for (std::size_t done = 0; done < to; done += 512)
    {
        in.clear();
        if (done == 0)
            in.noteOn (0, static_cast<int16_t> (note), 0.8);
        EXPECT_EQ (instance.process (512, &output, in, out), CLAP_PROCESS_CONTINUE);
        for (std::size_t i = 0; i < 512; ++i)
            if (done + i >= from && done + i < to)
                mono.push_back (output.channel (0)[i] + output.channel (1)[i]);
    }
    instance.stopProcessing();
    instance.deactivate();
    return mono;
}

// B fitted to partials 1-8 of the notes the loops used to stretch most (55 and 76) at every host rate:
// within 15 % of the design's at each, and within 10 % of each other across the rates.
TEST (InharmonicityBinary, PartialsFollowEachNotesBAtEveryHostRate)
{
    for (const int note : { 55, 76 })
    {
        const double f = 440.0 * std::exp2 ((note - 69) / 12.0);
        const double b = designB (note);
        std::vector<double> law;
        for (int n = 1; n <= 8; ++n)
            law.push_back (n * f * std::sqrt (1.0 + b * n * n));

        std::map<double, double> shares;
        for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        {
            const auto peaks = spectralPeaks (strike (rate, note), rate, law, 0.02);
            const auto fit = fitStiffStringLaw (peaks, peaks.size());
            shares[rate] = fit.inharmonicity / b;
            EXPECT_NEAR (shares[rate], 1.0, 0.15) << "note " << note << " at " << rate;
            EXPECT_LE (fit.rmsCents, 2.5) << "note " << note << " at " << rate;
        }
        const auto [least, most] = std::minmax_element (shares.begin(), shares.end(),
                                                        [] (const auto& x, const auto& y) { return x.second < y.second; });
        EXPECT_LT (most->second - least->second, 0.1)
            << "note " << note << ": " << least->second << " at " << least->first << ", " << most->second << " at " << most->first;
    }
}
} // namespace
} // namespace velmora::test
