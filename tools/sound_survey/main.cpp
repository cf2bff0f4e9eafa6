// Compares the instrument's sound between host rates, as a listener moving a project would hear it.
//   sound_survey bands [--notes FIRST:LAST:STEP] [--verbose]
//       octave bands 125 Hz - 8 kHz over 0.1 - 2.5 s of single notes (velocity 100, held), with
//       resonance, reverb, spread and variation 0 ("flat") and with the defaults, every rate against
//       48 kHz; a band counts where the note has energy (within 20 dB, and 30 dB, of its loudest band
//       at 48 kHz)
//   sound_survey release [--notes FIRST:LAST:STEP] [--verbose]
//       one note of 0.75 s at velocity 100 and its level at 0.5 s (RMS over 20 ms), equal Chromatic,
//       reverb 0, over resonance, variation and strike point, every rate against 48 kHz
//   sound_survey tuning [--notes FIRST:LAST:STEP] [--verbose]
//       the octave bands of the defaults (as in bands) with A4 moved by up to 0.3 cents either way at
//       every rate: where a band differs from 48 kHz by more than 1.5 dB, how far the same band moves
//       at 48 kHz alone under that retuning, far below what a listener hears as a change of pitch
//   sound_survey phrase
//       RMS and peak of the built-in phrase (render_phrase) at every rate, the RMS outside its roll,
//       and how both move when the whole phrase starts a fraction of a millisecond later
//   sound_survey wav [--from S] [--to S] FILE...
//       RMS, peak and octave bands of WAV files (from the test host or render_phrase)
// Every list runs on up to four threads; the figures do not depend on their number.

#include "EngineDriver.h"
#include "SoundSurvey.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::survey;

namespace
{
struct NoteRange
{
    int first = 43, last = 84, step = 3;
    std::vector<int> notes() const
    {
        std::vector<int> list;
        for (int n = first; n <= last; n += std::max (step, 1))
            list.push_back (n);
        return list;
    }
};

// Runs job (i) for i = 0 .. count - 1 on up to four threads.
void runAll (std::size_t count, const std::function<void (std::size_t)>& job)
{
    std::atomic<std::size_t> next { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            for (std::size_t i = next++; i < count; i = next++)
                job (i);
        });
    for (auto& thread : threads)
        thread.join();
}

EngineParams chromatic()
{
    EngineParams p;
    p.thaat = 10;
    p.intonation = 1;
    return p;
}

EngineParams flat()
{
    EngineParams p = chromatic();
    p.resonance = 0.0f;
    p.reverb = 0.0f;
    p.spread = 0.0f;
    p.variation = 0.0f;
    return p;
}

// Index of the rate every other is compared with in kHostRates.
std::size_t referenceRateIndex()
{
    return static_cast<std::size_t> (std::find (kHostRates.begin(), kHostRates.end(), kReferenceRate) - kHostRates.begin());
}

const char* bandName (std::size_t b)
{
    static const char* names[] = { "125", "250", "500", "1k", "2k", "4k", "8k" };
    return names[b];
}

int bands (const NoteRange& range, bool verbose)
{
    const std::vector<int> notes = range.notes();
    struct Setting { const char* name; EngineParams params; };
    const Setting settings[] = { { "flat (resonance, reverb, spread, variation 0)", flat() }, { "defaults", chromatic() } };

    for (const Setting& setting : settings)
    {
        // levels[rate][note]
        std::vector<std::vector<OctaveLevels>> levels (kHostRates.size(), std::vector<OctaveLevels> (notes.size()));
        runAll (kHostRates.size() * notes.size(), [&] (std::size_t job) {
            const std::size_t r = job / notes.size(), n = job % notes.size();
            const auto audio = renderNote (kHostRates[r], setting.params, notes[n], 100, 2.5, 2.5);
            levels[r][n] = octaveLevels (audio, 0.1, 2.5);
        });

        const std::size_t reference = referenceRateIndex();
        std::printf ("\n%s: octave bands against 48 kHz, notes %d..%d step %d\n", setting.name, range.first, range.last, range.step);
        std::printf ("a band counts where the note has energy: within 20 (30) dB of its loudest band at 48 kHz\n");
        std::printf ("%9s %9s %9s %9s  %-34s %9s %9s  %s\n", "rate", "max |dB|", "mean dB", "bands", "worst (note, band)", "max |dB|",
                     "bands", "worst within 30 dB");
        for (std::size_t r = 0; r < kHostRates.size(); ++r)
        {
            if (r == reference)
                continue;
            std::printf ("%9.0f", kHostRates[r]);
            for (const double within : { 20.0, 30.0 })
            {
                double worst = 0.0, sum = 0.0;
                int counted = 0, worstNote = 0;
                std::size_t worstBand = 0;
                for (std::size_t n = 0; n < notes.size(); ++n)
                {
                    const OctaveLevels& ref = levels[reference][n];
                    const double loudest = *std::max_element (ref.begin(), ref.end());
                    for (std::size_t b = 0; b < ref.size(); ++b)
                    {
                        if (ref[b] < loudest - within)
                            continue;
                        const double d = levels[r][n][b] - ref[b];
                        sum += d;
                        ++counted;
                        if (std::abs (d) > std::abs (worst))
                        {
                            worst = d;
                            worstNote = notes[n];
                            worstBand = b;
                        }
                    }
                }
                char where[64];
                std::snprintf (where, sizeof (where), "%+.2f dB (note %d, %s Hz)", worst, worstNote, bandName (worstBand));
                if (within == 20.0)
                    std::printf (" %9.2f %9.2f %9d  %-34s", std::abs (worst), counted > 0 ? sum / counted : 0.0, counted, where);
                else
                    std::printf (" %9.2f %9d  %s\n", std::abs (worst), counted, where);
            }
        }
        if (verbose)
        {
            for (std::size_t n = 0; n < notes.size(); ++n)
            {
                std::printf ("note %d at 48 kHz:", notes[n]);
                for (const double level : levels[reference][n])
                    std::printf (" %7.1f", level);
                std::printf ("\n");
                for (std::size_t r = 0; r < kHostRates.size(); ++r)
                {
                    if (r == reference)
                        continue;
                    std::printf ("  %6.0f minus 48k:", kHostRates[r]);
                    for (std::size_t b = 0; b < kOctaveCentres.size(); ++b)
                        std::printf (" %+7.2f", levels[r][n][b] - levels[reference][n][b]);
                    std::printf ("\n");
                }
            }
        }
    }
    return 0;
}

// A4 moved in cents: a hundredth of what a listener hears as a change of pitch, in both directions.
constexpr double kRetuneCents[] { -0.3, -0.25, -0.2, -0.15, -0.1, -0.05, 0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3 };
constexpr std::size_t kRetuneCount = std::size (kRetuneCents);
constexpr std::size_t kUnmoved = 6;
static_assert (kRetuneCents[kUnmoved] == 0.0);

int tuning (const NoteRange& range, bool verbose)
{
    const std::vector<int> notes = range.notes();
    // levels[(rate * notes + note) * retunings + retuning]
    std::vector<OctaveLevels> levels (kHostRates.size() * notes.size() * kRetuneCount);
    runAll (levels.size(), [&] (std::size_t job) {
        const std::size_t k = job % kRetuneCount, n = job / kRetuneCount % notes.size(), r = job / kRetuneCount / notes.size();
        EngineParams p = chromatic();
        p.a4 = static_cast<float> (440.0 * std::pow (2.0, kRetuneCents[k] / 1200.0));
        levels[job] = octaveLevels (renderNote (kHostRates[r], p, notes[n], 100, 2.5, 2.5), 0.1, 2.5);
    });
    const auto at = [&] (std::size_t r, std::size_t n, std::size_t k) -> const OctaveLevels& {
        return levels[(r * notes.size() + n) * kRetuneCount + k];
    };
    // Lowest and highest level of band b of note n at rate r over the retuning.
    const auto retunedRange = [&] (std::size_t r, std::size_t n, std::size_t b) {
        double low = at (r, n, 0)[b], high = low;
        for (std::size_t k = 1; k < kRetuneCount; ++k)
        {
            low = std::min (low, at (r, n, k)[b]);
            high = std::max (high, at (r, n, k)[b]);
        }
        return std::pair { low, high };
    };

    const std::size_t reference = referenceRateIndex();
    std::printf ("defaults, notes %d..%d step %d: octave bands (counted within 20 dB of the note's loudest at 48 kHz)\n"
                 "that differ from 48 kHz by more than 1.5 dB at some rate (A4 440 Hz), and how far the same band moves\n"
                 "at 48 kHz alone with A4 moved by -0.3 .. +0.3 cents (%s)\n",
                 range.first, range.last, range.step, verbose ? "every counted band" : "bands over 1.5 dB only");
    std::printf ("%5s %5s %9s %17s   %s\n", "note", "band", "48k dB", "48k retuned", "each other rate minus 48 kHz");
    // Per rate: bands over 1.5 dB, and those whose level the 48 kHz band itself takes under the retuning.
    std::vector<int> over (kHostRates.size(), 0), retuned (kHostRates.size(), 0);
    for (std::size_t n = 0; n < notes.size(); ++n)
    {
        const OctaveLevels& ref = at (reference, n, kUnmoved);
        const double loudest = *std::max_element (ref.begin(), ref.end());
        for (std::size_t b = 0; b < ref.size(); ++b)
        {
            if (ref[b] < loudest - 20.0)
                continue;
            const auto [low, high] = retunedRange (reference, n, b);
            bool shown = verbose;
            for (std::size_t r = 0; r < kHostRates.size(); ++r)
            {
                const double level = at (r, n, kUnmoved)[b];
                if (r == reference || std::abs (level - ref[b]) <= 1.5)
                    continue;
                shown = true;
                ++over[r];
                if (level >= low && level <= high)
                    ++retuned[r];
            }
            if (! shown)
                continue;
            std::printf ("%5d %5s %9.2f %7.2f .. %6.2f  ", notes[n], bandName (b), ref[b], low, high);
            for (std::size_t r = 0; r < kHostRates.size(); ++r)
                if (r != reference)
                    std::printf (" %6.0f: %+6.2f", kHostRates[r], at (r, n, kUnmoved)[b] - ref[b]);
            std::printf ("\n");
        }
    }
    for (std::size_t r = 0; r < kHostRates.size(); ++r)
        if (r != reference)
            std::printf ("%6.0f Hz: %d bands over 1.5 dB, %d of them at a level the 48 kHz band takes when retuned\n", kHostRates[r],
                         over[r], retuned[r]);
    if (verbose)
        for (std::size_t n = 0; n < notes.size(); ++n)
            for (std::size_t r = 0; r < kHostRates.size(); ++r)
            {
                std::printf ("note %d at %6.0f Hz, bands 125 .. 8k, lowest .. highest over the retuning:", notes[n], kHostRates[r]);
                for (std::size_t b = 0; b < kOctaveCentres.size(); ++b)
                {
                    const auto [low, high] = retunedRange (r, n, b);
                    std::printf (" %.1f..%.1f", low, high);
                }
                std::printf ("\n");
            }
    return 0;
}

int release (const NoteRange& range, bool verbose)
{
    const std::vector<int> notes = range.notes();
    const float resonances[] = { 0.0f, 0.6f, 1.0f };
    const float variations[] = { 0.0f, 0.7f, 1.0f };
    const float strikes[] = { 0.04f, 0.085f, 0.2f };
    struct Case { float resonance, variation, strike; int note; };
    std::vector<Case> cases;
    for (const float resonance : resonances)
        for (const float variation : variations)
            for (const float strike : strikes)
                for (const int note : notes)
                    cases.push_back ({ resonance, variation, strike, note });

    // level[rate][case]
    std::vector<std::vector<double>> level (kHostRates.size(), std::vector<double> (cases.size()));
    runAll (kHostRates.size() * cases.size(), [&] (std::size_t job) {
        const std::size_t r = job / cases.size(), c = job % cases.size();
        EngineParams p = chromatic();
        p.reverb = 0.0f;
        p.resonance = cases[c].resonance;
        p.variation = cases[c].variation;
        p.strike = cases[c].strike;
        const auto audio = renderNote (kHostRates[r], p, cases[c].note, 100, 0.75, 0.52);
        level[r][c] = rmsDb (audio, 0.49, 0.51);
    });

    const std::size_t reference = referenceRateIndex();
    std::printf ("level at 0.5 s against 48 kHz, %zu cases per rate (notes %d..%d step %d)\n", cases.size(), range.first,
                 range.last, range.step);
    std::printf ("%9s %9s %9s %9s  %s\n", "rate", "max |dB|", "mean dB", "cut off", "worst (resonance, variation, strike, note)");
    for (std::size_t r = 0; r < kHostRates.size(); ++r)
    {
        if (r == reference)
            continue;
        double worst = 0.0, sum = 0.0;
        int cut = 0;
        std::size_t worstCase = 0;
        for (std::size_t c = 0; c < cases.size(); ++c)
        {
            const double d = level[r][c] - level[reference][c];
            sum += d;
            if (level[r][c] < level[reference][c] - 20.0)
                ++cut;
            if (std::abs (d) > std::abs (worst))
            {
                worst = d;
                worstCase = c;
            }
            if (verbose && std::abs (d) > 3.0)
                std::printf ("  %6.0f Hz res %.1f var %.1f strike %.3f note %d: %.1f dB (48 kHz %.1f dB)\n", kHostRates[r],
                             cases[c].resonance, cases[c].variation, cases[c].strike, cases[c].note, level[r][c],
                             level[reference][c]);
        }
        const Case& w = cases[worstCase];
        std::printf ("%9.0f %9.2f %9.2f %9d  %+.1f dB (%.1f, %.1f, %.3f, %d: %.1f against %.1f dBFS)\n", kHostRates[r],
                     std::abs (worst), sum / static_cast<double> (cases.size()), cut, worst, w.resonance, w.variation, w.strike,
                     w.note, level[r][worstCase], level[reference][worstCase]);
    }
    return 0;
}

// The phrase's roll: a held pair re-struck up to 16 times a second, whose level depends on where in
// each string's period the re-strikes land, so that moving the whole phrase by a fraction of a
// millisecond changes it by several dB at any one rate. The span runs from just before the wheel
// rises to a second after it is down.
std::pair<double, double> rollSpan()
{
    double first = 1e9, last = 0.0;
    for (const phrase::PhraseEvent& e : phrase::phraseEvents())
        if ((e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 1)
        {
            first = std::min (first, e.seconds);
            last = std::max (last, e.seconds);
        }
    return { first - 0.3, last + 1.0 };
}

int phraseTable()
{
    // Start offsets of the whole phrase, seconds: the same rate, re-strikes on other moments.
    const double offsets[] = { 0.0, 0.0002, 0.0005, 0.001, 0.0023, 0.005 };
    constexpr std::size_t offsetCount = std::size (offsets);
    const auto [rollFrom, rollTo] = rollSpan();
    struct Figures { double rms = 0.0, peak = 0.0, withoutRoll = 0.0; };
    std::vector<Figures> figures (kHostRates.size() * offsetCount);
    runAll (figures.size(), [&] (std::size_t job) {
        const double rate = kHostRates[job / offsetCount];
        const double offset = offsets[job % offsetCount];
        std::vector<phrase::PhraseEvent> events = phrase::phraseEvents();
        for (phrase::PhraseEvent& e : events)
            e.seconds += offset;
        const EngineParams params = phrase::phraseParams();
        auto engine = prepareEngine (rate, params);
        phrase::StereoAudio audio;
        audio.sampleRate = rate;
        const auto frames = static_cast<std::size_t> (std::llround (phrase::phraseSeconds() * rate));
        audio.left.assign (frames, 0.0f);
        audio.right.assign (frames, 0.0f);
        phrase::playEvents (*engine, params, events, audio.left.data(), audio.right.data(), frames, 256);
        const double end = static_cast<double> (frames) / rate;
        // Mean power outside the roll: both stretches weighted by their lengths.
        const double before = std::pow (10.0, rmsDb (audio, 0.0, rollFrom) / 10.0) * rollFrom;
        const double after = std::pow (10.0, rmsDb (audio, rollTo, end) / 10.0) * (end - rollTo);
        figures[job] = { rmsDb (audio, 0.0, end), peakDb (audio, 0.0, end), 10.0 * std::log10 ((before + after) / (end - (rollTo - rollFrom))) };
    });

    std::printf ("the built-in phrase (render_phrase) at every rate; the roll lasts %.1f .. %.1f s\n", rollFrom, rollTo);
    std::printf ("%9s %9s %9s %12s   %s\n", "rate", "RMS dBFS", "peak dBFS", "without roll", "RMS moved by 0, 0.2, 0.5, 1, 2.3, 5 ms: min .. max (without roll)");
    for (std::size_t r = 0; r < kHostRates.size(); ++r)
    {
        const Figures* f = figures.data() + r * offsetCount;
        double lo = 1e9, hi = -1e9, loWithout = 1e9, hiWithout = -1e9;
        for (std::size_t k = 0; k < offsetCount; ++k)
        {
            lo = std::min (lo, f[k].rms);
            hi = std::max (hi, f[k].rms);
            loWithout = std::min (loWithout, f[k].withoutRoll);
            hiWithout = std::max (hiWithout, f[k].withoutRoll);
        }
        std::printf ("%9.0f %9.2f %9.2f %12.2f   %.2f .. %.2f (%.2f .. %.2f)\n", kHostRates[r], f[0].rms, f[0].peak, f[0].withoutRoll, lo,
                     hi, loWithout, hiWithout);
    }
    return 0;
}

int wavTable (const std::vector<std::string>& files, double from, double to)
{
    std::printf ("%-40s %8s %9s %9s  octave bands 125 Hz .. 8 kHz, dB\n", "file", "rate", "RMS dBFS", "peak dBFS");
    for (const std::string& file : files)
    {
        phrase::StereoAudio audio;
        if (! readWav (file, audio))
        {
            std::fprintf (stderr, "sound_survey: %s is no stereo float or 24-bit WAV\n", file.c_str());
            return 1;
        }
        const double end = std::min (to, static_cast<double> (audio.left.size()) / audio.sampleRate);
        std::printf ("%-40s %8.0f %9.2f %9.2f ", file.c_str(), audio.sampleRate, rmsDb (audio, from, end), peakDb (audio, from, end));
        for (const double level : octaveLevels (audio, from, end))
            std::printf (" %6.1f", level);
        std::printf ("\n");
    }
    return 0;
}

int usage()
{
    std::fprintf (stderr, "usage: sound_survey bands|release|tuning [--notes FIRST:LAST:STEP] [--verbose]\n"
                          "       sound_survey phrase\n"
                          "       sound_survey wav [--from S] [--to S] FILE...\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    NoteRange range;
    bool verbose = false;
    double from = 0.0, to = 1e9;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--notes" && hasValue)
        {
            if (std::sscanf (argv[++i], "%d:%d:%d", &range.first, &range.last, &range.step) != 3)
                return usage();
        }
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--from" && hasValue)
            from = std::atof (argv[++i]);
        else if (arg == "--to" && hasValue)
            to = std::atof (argv[++i]);
        else if (command == "wav" && arg.rfind ("--", 0) != 0)
            files.push_back (arg);
        else
            return usage();
    }

    if (command == "bands")
        return bands (range, verbose);
    if (command == "release")
        return release (range, verbose);
    if (command == "tuning")
        return tuning (range, verbose);
    if (command == "phrase")
        return phraseTable();
    if (command == "wav" && ! files.empty())
        return wavTable (files, from, to);
    return usage();
}
