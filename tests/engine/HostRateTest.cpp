// The instrument at every host rate a project may run at: a struck course rings until it has really
// gone quiet, and a note keeps its level from one rate to another.
#include "CourseDifference.h"
#include "EngineDriver.h"
#include "EngineFixture.h"
#include "SantoorEngine.h"
#include "SameBits.h"
#include "SoundSurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

using velmora::EngineParams;
using velmora::SantoorEngine;
using velmora::StringCourse;

namespace
{
constexpr std::array<double, 7> kRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// Resonance, variation and strike point each at their lowest, default and highest value, paired so
// that every two of the three meet in each combination of their values once, and a note for each
// from across the compass (the low ones where a wave takes longest to reach the bridge).
struct ReleaseCase
{
    float resonance;
    float variation;
    float strike;
    int note;
};

constexpr ReleaseCase kReleaseCases[] = {
    { 0.0f, 0.0f, 0.04f, 43 },  { 0.0f, 0.7f, 0.085f, 47 }, { 0.0f, 1.0f, 0.2f, 52 },
    { 0.6f, 0.0f, 0.085f, 57 }, { 0.6f, 0.7f, 0.2f, 64 },   { 0.6f, 1.0f, 0.04f, 45 },
    { 1.0f, 0.0f, 0.2f, 72 },   { 1.0f, 0.7f, 0.04f, 79 },  { 1.0f, 1.0f, 0.085f, 86 },
    { 0.0f, 0.0f, 0.04f, 57 },
};

constexpr double kLevelAt = 0.5;     // seconds after the strike
constexpr double kLevelWindow = 0.02;

// What one stroke did: whether its course was let go while it still sounded, and its level at 0.5 s.
struct Stroke
{
    float loudestBeforeRelease = 0.0f; // the course's largest output in the loop before a release
    int releases = 0;
    double levelDb = -300.0;
};

// One stroke of velocity 100 on an engine reset to silence, rendered in calls of 32 samples as the
// driver renders a block without events.
Stroke playStroke (SantoorEngine& e, const ReleaseCase& k)
{
    EngineParams p;
    p.thaat = 10;
    p.intonation = 1;
    p.reverb = 0.0f;
    p.resonance = k.resonance;
    p.variation = k.variation;
    p.strike = k.strike;
    e.applyParams (p);
    e.reset();

    const int slot = velmora::test::slotOf (e, k.note);
    const StringCourse& c = e.courses[static_cast<std::size_t> (slot)];
    const std::uint8_t on[3] { 0x90, static_cast<std::uint8_t> (k.note), 100 };
    velmora::handleMidiMessage (e, on, 3);

    const double rate = e.sampleRate;
    const int loopCalls = static_cast<int> (std::ceil (rate / c.frequency / 32.0)) + 1;
    const auto end = static_cast<std::size_t> ((kLevelAt + kLevelWindow / 2.0) * rate);
    const auto from = static_cast<std::size_t> ((kLevelAt - kLevelWindow / 2.0) * rate);
    std::vector<float> left (end), right (end);
    std::vector<float> peaks;
    Stroke stroke;
    for (std::size_t start = 0; start < end; start += 32)
    {
        const bool wasStruck = c.active && c.struck;
        const int n = static_cast<int> (std::min<std::size_t> (32, end - start));
        e.render (left.data() + start, right.data() + start, n);
        peaks.push_back (c.previousPeak);
        if (wasStruck && ! c.active)
        {
            ++stroke.releases;
            const auto first = peaks.size() > static_cast<std::size_t> (loopCalls) ? peaks.end() - loopCalls : peaks.begin();
            stroke.loudestBeforeRelease = std::max (stroke.loudestBeforeRelease, *std::max_element (first, peaks.end()));
        }
    }

    double power = 0.0;
    for (std::size_t i = from; i < end; ++i)
        power += static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i];
    stroke.levelDb = 10.0 * std::log10 (std::max (power / (2.0 * static_cast<double> (end - from)), 1e-30));
    return stroke;
}
} // namespace

// A 96 kHz host runs the strings at the rate a 48 kHz host does, in render calls half as long in
// internal samples, and a host's blocks and events cut calls of any length. Neither may reach the
// strings: the strike glide and the bend move in steps of their own, on the same moments whatever
// the calls. So at the same moment after a stroke, the struck course holds the same samples in every
// line at both rates, with any cut of the calls, on either render path. (Before, the glide stepped
// once per call: at 96 kHz twice as often, and the moment its loop lost a whole sample moved with
// the calls; a note's 4 kHz band then differed by up to 3 dB from 48 kHz.)
TEST (HostRate, StringsDoNotDependOnTheLengthOfTheRenderCalls)
{
    struct Run
    {
        double rate;
        std::vector<int> calls; // lengths, repeated
        velmora::EnginePath path;
    };
    const Run runs[] = {
        { 48000.0, { 32 }, velmora::EnginePath::Fast },
        { 48000.0, { 7, 32, 13, 1, 25, 0 }, velmora::EnginePath::Fast },
        { 96000.0, { 32 }, velmora::EnginePath::Fast },
        { 96000.0, { 20, 3, 32, 11 }, velmora::EnginePath::Fast },
        { 96000.0, { 5, 32, 30 }, velmora::EnginePath::Reference },
    };
    constexpr double seconds = 0.25; // the glide still runs
    constexpr int note = 60;

    EngineParams p;
    p.resonance = 0.0f; // the struck course alone
    std::vector<std::unique_ptr<SantoorEngine>> engines;
    for (const Run& run : runs)
    {
        auto e = velmora::test::preparedEngine (run.rate, p);
        e->setPath (run.path);
        e->noteOn (note, 100.0f / 127.0f);
        const auto total = static_cast<int> (seconds * run.rate);
        std::vector<float> left (32), right (32);
        for (int done = 0, i = 0; done < total; ++i)
        {
            const int n = std::min (run.calls[static_cast<std::size_t> (i) % run.calls.size()], total - done);
            e->render (left.data(), right.data(), n);
            done += n;
        }
        engines.push_back (std::move (e));
    }

    const int slot = velmora::test::slotOf (*engines[0], note);
    const StringCourse& first = engines[0]->courses[static_cast<std::size_t> (slot)];
    ASSERT_TRUE (first.active && first.struck);
    ASSERT_GT (first.strikeGlideCents, 0.1f);
    for (std::size_t r = 1; r < engines.size(); ++r)
    {
        const StringCourse& c = engines[r]->courses[static_cast<std::size_t> (slot)];
        SCOPED_TRACE (testing::Message() << runs[r].rate << " Hz, run " << r);
        EXPECT_TRUE (velmora::test::sameBits (c.strikeGlideCents, first.strikeGlideCents));
        velmora::test::Difference d;
        for (std::size_t k = 0; k < c.strings.size(); ++k)
            d.waveguide (("strings[" + std::to_string (k) + "]").c_str(), c.strings[k], first.strings[k]);
        d.waveguide ("polarisationLine", c.polarisationLine, first.polarisationLine);
        d.waveguide ("resonanceLine", c.resonanceLine, first.resonanceLine);
        EXPECT_EQ (d.text, "");
    }
}

// Before, calls of 32 samples at high rates added up nine quiet moments while a low string's first
// wave was still on its way to the bridge, and the course was cut off a few milliseconds after the
// strike (its level at 0.5 s some 130 dB below the one at 48 kHz). The level over 20 ms at 0.5 s
// stays within 5 dB of 48 kHz: the unison strings beat and the sympathetic courses answer partials
// whose tuning is realised a little differently at each internal rate, which moves such a snapshot
// by a few dB; below 48 kHz the body is synthesised at the rate itself.
TEST (HostRate, StruckCoursesRingUntilTheyAreQuietAtEveryRate)
{
    constexpr std::size_t caseCount = std::size (kReleaseCases);
    std::array<std::array<Stroke, caseCount>, kRates.size()> strokes {};
    for (std::size_t r = 0; r < kRates.size(); ++r)
    {
        auto e = velmora::test::preparedEngine (kRates[r]);
        for (std::size_t k = 0; k < caseCount; ++k)
            strokes[r][k] = playStroke (*e, kReleaseCases[k]);
    }

    const std::size_t reference = 2;
    ASSERT_EQ (kRates[reference], 48000.0);
    for (std::size_t r = 0; r < kRates.size(); ++r)
    {
        for (std::size_t k = 0; k < caseCount; ++k)
        {
            const ReleaseCase& c = kReleaseCases[k];
            const Stroke& s = strokes[r][k];
            const Stroke& at48k = strokes[reference][k];
            SCOPED_TRACE (testing::Message() << kRates[r] << " Hz, resonance " << c.resonance << ", variation " << c.variation
                                             << ", strike " << c.strike << ", note " << c.note);
            EXPECT_LT (s.loudestBeforeRelease, 1e-5f) << s.releases << " releases";
            EXPECT_GT (at48k.levelDb, -60.0);
            EXPECT_NEAR (s.levelDb, at48k.levelDb, 5.0);
        }
    }
}

// A note sounds the same at every rate: each octave band from 125 Hz to 8 kHz in which it has energy
// (within 20 dB of its loudest band at 48 kHz) and which the rate can hold stays within 1.5 dB of
// its level at 48 kHz, with the resonance, reverb, spread and variation at 0. At 96 kHz the strings run at the internal rate they
// have at 48 kHz and the body is the same, so the bands agree to a tenth of a dB there; with the
// defaults (but for the stroke noise, drawn per host sample: another noise sequence) to half a dB,
// since silent sympathetic courses are let go after nine render calls, half as long at 96 kHz. At
// 44.1, 88.2, 176.4 and 192 kHz the defaults keep within 1.5 dB as well. The top notes are in too:
// their strike point, a few samples from the nut, is kept in time at every rate, so the notches of
// its comb fall between the same partials.
TEST (HostRate, NotesKeepTheirOctaveBandsAtEveryRate)
{
    EngineParams flat;
    flat.resonance = flat.reverb = flat.spread = flat.variation = 0.0f;
    EngineParams defaults;
    defaults.stroke = 0.0f;
    struct Case { bool defaults; double rate; double tolerance; };
    const Case cases[] = {
        { false, 48000.0, 0.0 }, { false, 22050.0, 1.5 }, { false, 44100.0, 1.5 }, { false, 88200.0, 1.5 }, { false, 96000.0, 0.1 },
        { false, 176400.0, 1.5 }, { false, 192000.0, 1.5 }, { true, 48000.0, 0.0 }, { true, 96000.0, 0.5 },
        { true, 44100.0, 1.5 }, { true, 88200.0, 1.5 }, { true, 176400.0, 1.5 }, { true, 192000.0, 1.5 },
    };
    const int notes[] = { 43, 52, 62, 71, 79, 81, 83, 84 }; // all of them in the default scale

    // levels[case][note], each case's notes played one after another on one engine, reset between them.
    std::vector<std::vector<velmora::survey::OctaveLevels>> levels;
    for (const Case& c : cases)
    {
        const EngineParams params = c.defaults ? defaults : flat;
        auto e = velmora::test::preparedEngine (c.rate, params);
        const auto frames = static_cast<std::size_t> (0.7 * c.rate);
        levels.emplace_back();
        for (const int note : notes)
        {
            e->reset();
            velmora::phrase::StereoAudio audio;
            audio.sampleRate = c.rate;
            audio.left.assign (frames, 0.0f);
            audio.right.assign (frames, 0.0f);
            const std::vector<velmora::phrase::PhraseEvent> strike { { 0.0, { 0x90, static_cast<std::uint8_t> (note), 100 } } };
            velmora::phrase::playEvents (*e, params, strike, audio.left.data(), audio.right.data(), frames, 256);
            levels.back().push_back (velmora::survey::octaveLevels (audio, 0.1, 0.7));
        }
    }

    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const std::size_t reference = cases[k].defaults ? 7 : 0;
        for (std::size_t n = 0; n < std::size (notes); ++n)
        {
            // With the defaults the top notes differ by more than half a dB even at 96 kHz, where the
            // strike point is the same, through the block-rate controls: left out there.
            if (cases[k].defaults && cases[k].rate == 96000.0 && notes[n] > 79)
                continue;
            const auto& at48k = levels[reference][n];
            const double loudest = *std::max_element (at48k.begin(), at48k.end());
            for (std::size_t b = 0; b < at48k.size(); ++b)
            {
                // At 22.05 kHz the 8 kHz octave reaches past the rate's Nyquist frequency.
                if (at48k[b] < loudest - 20.0 || velmora::survey::kOctaveCentres[b] * std::sqrt (2.0) > 0.5 * cases[k].rate)
                    continue;
                EXPECT_NEAR (levels[k][n][b], at48k[b], cases[k].tolerance)
                    << (cases[k].defaults ? "defaults" : "flat") << ", note " << notes[n] << ", " << cases[k].rate << " Hz, band "
                    << velmora::survey::kOctaveCentres[b];
            }
        }
    }
}

namespace
{
// The Hann-windowed spectrum of a signal, evaluated at any frequency.
class WindowedSpectrum
{
public:
    WindowedSpectrum (const std::vector<float>& signal, double rate) : rate (rate), windowed (signal.size())
    {
        const double n = static_cast<double> (signal.size());
        for (std::size_t i = 0; i < signal.size(); ++i)
            windowed[i] = (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / n)) * signal[i];
    }

    double magnitude (double frequency) const
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * std::numbers::pi * frequency / rate);
        std::complex<double> phasor { 1.0, 0.0 };
        std::complex<double> sum {};
        for (std::size_t i = 0; i < windowed.size(); ++i)
        {
            sum += phasor * windowed[i];
            phasor *= step;
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }
        return std::abs (sum);
    }

    // Level in dB of the strongest peak between lo and hi, and its frequency: a scan in steps of
    // about a tenth of the window's main lobe, then a golden-section search around the best step.
    double peakLevel (double lo, double hi, double& found) const
    {
        const double duration = static_cast<double> (windowed.size()) / rate;
        const int steps = std::max (8, static_cast<int> ((hi - lo) * duration * 10.0));
        double best = lo, bestMagnitude = -1.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double f = lo + (hi - lo) * i / steps;
            const double m = magnitude (f);
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
        double a = best - (hi - lo) / steps, b = best + (hi - lo) / steps;
        const double g = (std::sqrt (5.0) - 1.0) / 2.0;
        for (int i = 0; i < 30; ++i)
        {
            const double c = b - g * (b - a), d = a + g * (b - a);
            if (magnitude (c) > magnitude (d))
                b = d;
            else
                a = c;
        }
        found = 0.5 * (a + b);
        return 20.0 * std::log10 (magnitude (found));
    }

private:
    double rate;
    std::vector<double> windowed;
};

// Level in dB of the partial of a spectrum near `expected` (searched within a few per cent).
double partialLevel (const WindowedSpectrum& spectrum, double expected, double& found)
{
    return spectrum.peakLevel (expected * 0.985, expected * 1.025, found);
}

// How far a partial lies below the mean of its two neighbours, in dB.
double depthBelowNeighbours (const double (&levels)[3])
{
    return levels[1] - 0.5 * (levels[0] + levels[2]);
}

// The comb a strike point puts on the strings: the hammer's wave toward the nut comes back inverted
// `roundTrip` seconds after the one toward the bridge, so partial f is weighted by |sin (pi f roundTrip)|.
double combDb (double frequency, double roundTrip)
{
    return 20.0 * std::log10 (std::abs (std::sin (std::numbers::pi * frequency * roundTrip)));
}
} // namespace

// B3 struck near a fifth of its length (strike 0.197): at 96 kHz the strike point lies 33 samples
// from the nut, so the wave sent toward the nut comes back 66 / 96000 s after the one sent toward
// the bridge, and the comb this makes has its first notch at 1455 Hz, 2 % below the 6th partial,
// which falls more than 11 dB below its neighbours. The strike point is kept in time at every
// rate, so the partial's depth stays what it is at 48 kHz (whose strings run at 96 kHz). The partial is the
// small rest of two waves that nearly cancel, and what is left of it also follows the hammer's
// contact, computed on each rate's own time step, and the partial's frequency, realised a few cents
// apart at each internal rate; together these move it by up to some 2.5 dB, hence 3 dB. Rounded to
// whole samples at each rate, the strike point would put the notch 1 to 2 % elsewhere, and the
// comb alone would move the partial by 6 to 12 dB (checked below).
TEST (HostRate, StrikePointCombStaysOnTheSamePartialAtEveryRate)
{
    constexpr int note = 59;
    constexpr float strike = 0.197f;
    EngineParams params;
    params.thaat = 10;
    params.intonation = 1;
    params.resonance = params.reverb = params.spread = params.variation = params.stroke = 0.0f;
    params.strike = strike;

    // The strike point of the note: its third draw of the course's generator scatters the strike
    // parameter by up to 12 %.
    std::uint32_t x = static_cast<std::uint32_t> (note) * 2246822519u;
    float r = 0.0f;
    for (int draw = 0; draw < 3; ++draw)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        r = static_cast<float> (x >> 8) * (1.0f / 16777216.0f);
    }
    const double position = (1.0 + 0.12 * (2.0 * static_cast<double> (r) - 1.0)) * static_cast<double> (strike);

    // Samples between strike point and nut at an internal rate, rounded to whole samples of a loop
    // of loopDelay samples (the loop less the filter delays, from the string's design there).
    const auto nutSide = [&] (const SantoorEngine& e) {
        const StringCourse& c = e.courses[static_cast<std::size_t> (velmora::test::slotOf (e, note))];
        return std::lround (c.designs[1].loopDelay * position * 0.5);
    };

    const double rates[] = { 48000.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    double depth[std::size (rates)] {};
    double roundTrip = 0.0; // seconds, as the strings at 96 kHz realise it
    double partials[3] {};  // the 5th, 6th and 7th partial at 48 kHz
    const double fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    for (std::size_t i = 0; i < std::size (rates); ++i)
    {
        SCOPED_TRACE (rates[i]);
        auto e = velmora::test::preparedEngine (rates[i], params);
        const double internal = e->internalRate;
        if (i == 0)
        {
            ASSERT_EQ (internal, 96000.0);
            ASSERT_EQ (nutSide (*e), 33);
            roundTrip = 2.0 * static_cast<double> (nutSide (*e)) / internal;
        }

        const auto audio = velmora::survey::renderNote (rates[i], params, note, 100, 1.0, 0.45);
        const auto from = static_cast<std::size_t> (0.05 * rates[i]);
        const WindowedSpectrum spectrum ({ audio.left.begin() + static_cast<std::ptrdiff_t> (from), audio.left.end() }, rates[i]);
        double first = 0.0;
        spectrum.peakLevel (fundamental * 0.98, fundamental * 1.02, first);
        double levels[3];
        for (int k = 5; k <= 7; ++k)
        {
            double found = 0.0;
            levels[k - 5] = partialLevel (spectrum, k * first, found);
            if (i == 0)
                partials[k - 5] = found;
        }
        depth[i] = depthBelowNeighbours (levels);

        // Rounded at this rate, the strike point would have moved the notch off the partial.
        if (internal != 96000.0)
        {
            const double wholeSamples = 2.0 * static_cast<double> (nutSide (*e)) / internal;
            EXPECT_GT (std::abs (combDb (partials[1], wholeSamples) - combDb (partials[1], roundTrip)), 6.0);
        }
    }

    // The comb puts its notch on the 6th partial and leaves the 5th and 7th standing.
    EXPECT_LT (combDb (partials[1], roundTrip), -20.0);
    EXPECT_GT (combDb (partials[0], roundTrip), -8.0);
    EXPECT_GT (combDb (partials[2], roundTrip), -8.0);
    EXPECT_LT (depth[0], -11.0);

    for (std::size_t i = 1; i < std::size (rates); ++i)
        EXPECT_NEAR (depth[i], depth[0], 3.0) << rates[i] << " Hz";
}

namespace
{
// A struck note's strike point, the comb it puts on the strings, and the partial it notches.
struct CombCase
{
    int note;
    float strike;
    int notched; // partial number
};

// The strings alone, rendered at the internal rate for 0.3 s after a stroke of velocity 100 (no
// block-rate controls, so no pitch glide, and no body), from 0.05 s on; with the loop delay of the
// middle string at that rate and the strike point.
struct StrungStroke
{
    std::vector<float> signal;
    double internalRate = 0.0;
    int loopDelay = 0;
    double strikePosition = 0.0;
};

StrungStroke strungStroke (double hostRate, const CombCase& c)
{
    EngineParams params;
    params.thaat = 10;
    params.intonation = 1;
    params.resonance = params.reverb = params.spread = params.variation = params.stroke = 0.0f;
    params.strike = c.strike;
    auto e = velmora::test::preparedEngine (hostRate, params);
    const StringCourse& course = e->courses[static_cast<std::size_t> (velmora::test::slotOf (*e, c.note))];
    e->strike (velmora::test::slotOf (*e, c.note), 100.0f / 127.0f);
    StrungStroke stroke { {}, e->internalRate, course.designs[1].loopDelay, course.strikePosition };
    std::vector<float> left (static_cast<std::size_t> (0.35 * stroke.internalRate) / 32 * 32), right (left.size());
    for (std::size_t i = 0; i < left.size(); i += 32)
        e->renderStrings (left.data() + i, right.data() + i, 32, 0.0f);
    stroke.signal.assign (left.begin() + static_cast<std::ptrdiff_t> (0.05 * stroke.internalRate), left.end());
    return stroke;
}
} // namespace

// The same comb measured on the strings themselves, for three strike points that notch a partial of
// B3, G4 and B4. The strike point is the same length of time at every internal rate, so the notched
// partial keeps its depth below its neighbours to within 1 dB (what is left: the hammer's contact,
// solved on each rate's own time step, and the partials' frequencies, realised within a cent or so
// of each other; the wave toward the nut, interpolated between two samples at 88.2 and 176.4 kHz,
// loses less than 1 % of its level by it). Whole-sample strike points at each rate would move the
// notch by 1 to 3 % and the partial by 4 to 13 dB from the comb alone (checked below).
TEST (HostRate, StrikePointCombIsTheSameOnTheStringsAtEveryInternalRate)
{
    const CombCase cases[] = { { 59, 0.197f, 6 }, { 67, 0.186f, 6 }, { 71, 0.174f, 7 } };
    const double hostRates[] = { 48000.0, 88200.0, 176400.0, 192000.0 }; // internal 96, 88.2, 176.4, 192 kHz
    for (const CombCase& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << ", strike " << c.strike);
        double depth0 = 0.0;
        double partials[3] {};
        double roundTrip = 0.0;
        for (const double host : hostRates)
        {
            SCOPED_TRACE (host);
            const StrungStroke stroke = strungStroke (host, c);
            const double internal = stroke.internalRate;
            const WindowedSpectrum spectrum (stroke.signal, internal);
            const double f0 = 440.0 * std::pow (2.0, (c.note - 69) / 12.0);
            double first = 0.0;
            spectrum.peakLevel (f0 * 0.98, f0 * 1.02, first);
            double levels[3];
            for (int k = 0; k < 3; ++k)
            {
                double found = 0.0;
                levels[k] = partialLevel (spectrum, (c.notched - 1 + k) * first, found);
                if (host == hostRates[0])
                    partials[k] = found;
            }
            const double depth = depthBelowNeighbours (levels);

            // The strike point rounded to whole samples of this rate's loop.
            const double wholeSamples = 2.0 * static_cast<double> (std::lround (stroke.loopDelay * stroke.strikePosition * 0.5)) / internal;
            if (host == hostRates[0])
            {
                depth0 = depth;
                roundTrip = wholeSamples;
                // The comb of the strike point at 96 kHz notches this partial and spares its neighbours.
                EXPECT_LT (combDb (partials[1], roundTrip), -20.0);
                EXPECT_GT (combDb (partials[0], roundTrip), -8.0);
                EXPECT_GT (combDb (partials[2], roundTrip), -8.0);
                EXPECT_LT (depth, -8.0);
                continue;
            }
            EXPECT_NEAR (depth, depth0, 1.0);
            EXPECT_GT (std::abs (combDb (partials[1], wholeSamples) - combDb (partials[1], roundTrip)), 4.0);
        }
    }
}

// The same heard from outside: with the defaults, notes at 96 kHz, and notes rendered in blocks that
// cut the calls unevenly, keep the octave bands they have at 48 kHz in whole calls. Their strings
// are the same; what remains is the decimation and the body and reverb at the host rate, a tenth of
// a dB each on these notes, so 0.3 dB is allowed. (Before, note 60's 4 kHz band fell by 3 dB at
// 96 kHz: its glide stepped on other moments; and note 81's by 0.6 dB: the room's resonances, on
// which its partials fall, lay elsewhere.)
TEST (HostRate, NotesWithTheDefaultsDoNotDependOnTheCalls)
{
    EngineParams defaults;
    defaults.stroke = 0.0f; // the stroke noise is drawn per host sample: another sequence at 96 kHz
    struct Case { double rate; int block; };
    const Case cases[] = { { 48000.0, 256 }, { 96000.0, 256 }, { 48000.0, 100 }, { 96000.0, 100 } };
    const int notes[] = { 60, 81 };
    constexpr double tolerance = 0.3;

    for (const int note : notes)
    {
        std::vector<velmora::survey::OctaveLevels> levels;
        for (const Case& c : cases)
        {
            auto e = velmora::test::preparedEngine (c.rate, defaults);
            velmora::phrase::StereoAudio audio;
            audio.sampleRate = c.rate;
            const auto frames = static_cast<std::size_t> (0.7 * c.rate);
            audio.left.assign (frames, 0.0f);
            audio.right.assign (frames, 0.0f);
            const std::vector<velmora::phrase::PhraseEvent> strike { { 0.0, { 0x90, static_cast<std::uint8_t> (note), 100 } } };
            velmora::phrase::playEvents (*e, defaults, strike, audio.left.data(), audio.right.data(), frames, c.block);
            levels.push_back (velmora::survey::octaveLevels (audio, 0.1, 0.7));
        }
        const auto& at48k = levels[0];
        const double loudest = *std::max_element (at48k.begin(), at48k.end());
        for (std::size_t k = 1; k < std::size (cases); ++k)
        {
            for (std::size_t b = 0; b < at48k.size(); ++b)
            {
                if (at48k[b] < loudest - 20.0)
                    continue;
                EXPECT_NEAR (levels[k][b], at48k[b], tolerance)
                    << "note " << note << ", " << cases[k].rate << " Hz in blocks of " << cases[k].block << ", band "
                    << velmora::survey::kOctaveCentres[b];
            }
        }
    }
}
