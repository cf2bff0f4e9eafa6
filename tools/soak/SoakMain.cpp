// velmora_soak: plays the built plug-in for a long time, with random notes, chords, rolls, pedal,
// bends and automation of every parameter, at several sample rates, in phrases with rests between
// them, and ends each run with a long silence in which every sound decays far below hearing, where
// numbers turn subnormal unless they are flushed to zero. It checks every block (finite samples,
// none beyond full scale, none subnormal; an audio thread that allocates nothing and takes no lock
// but a parameter's listener locks) and, over the run, that the time per sample stays flat while
// playing and does not climb while the sound decays (no denormal slow-down), and that the memory in
// use does not grow. Prints its figures; exits with 1 on the first broken promise.
#include "AudioThreadWatch.h"
#include "HostValueLocks.h"
#include "PluginInstance.h"
#include "PluginModule.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora::testhost;

namespace
{
struct Options
{
    std::string plugin;
    double minutes = 10.0; // of audio at each rate
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    uint32_t maxBlock = 1024;
    uint32_t seed = 1;
};

constexpr double windowSeconds = 20.0;  // of audio: one window of the timing and memory figures while playing
constexpr double phraseSeconds = 20.0;  // of audio: one phrase, played and then left to ring
constexpr double restSeconds = 6.0;     // of audio at the end of each phrase
constexpr double decayWindowSeconds = 5.0;  // of audio: one window of the timing while the sound decays
constexpr double maxDrift = 2.0;        // last window against the first, time per sample
constexpr double maxSpread = 3.0;       // slowest window against the fastest
constexpr double maxDecayClimb = 2.0;   // the later half of the decay against its second window
constexpr double maxHeapGrowth = 64 * 1024; // bytes, from the end of the first window to the end

// The silence at the end of a run: a fifth of it, at least 30 s (a reverb's tail falls into the
// subnormal range after about half a minute) and at most three minutes (the strings' after two).
double decaySeconds (double totalSeconds)
{
    return std::clamp (0.2 * totalSeconds, 30.0, 180.0);
}

const char* const parameterIds[] = { "tone", "resonance", "decay", "reverb", "sa", "thaat", "intonation", "off_notes",
                                     "a4", "spread", "variation", "strike", "roll_speed", "damping", "vel_curve", "volume",
                                     "width", "room", "eq_low", "eq_high", "stroke", "bend_range", "bend_time" };

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::nth_element (values.begin(), values.begin() + static_cast<long> (values.size() / 2), values.end());
    return values[values.size() / 2];
}

size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t> (sysconf (_SC_PAGESIZE));
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

struct Window
{
    double nsPerFrame = 0.0; // median over the window's blocks
    size_t heap = 0;
    size_t resident = 0;
};

struct RateResult
{
    double rate = 0.0;
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    uint64_t blocks = 0, notes = 0, valueChanges = 0, subnormals = 0;
    float peak = 0.0f;
    AudioThreadTally tally;
    uint64_t listenerLocks = 0;
    std::vector<Window> windows;
    std::vector<double> decayWindows; // median time per sample, in ns, of each window of the final decay
    std::string failure;
};

// Random playing: phrases of notes, chords, rolls, pedal and bends, then silence.
class Musician
{
public:
    Musician (double sampleRate, double playSeconds, uint32_t seed) : rate (sampleRate), playEnd (playSeconds), random (seed)
    {
        held.reserve (4096); // the soak's own memory stays flat, so that the plug-in's shows
    }

    // Fills the events of the block starting at frame `start`.
    void play (EventList& in, uint64_t start, uint32_t frames, uint64_t& notes, uint64_t& valueChanges)
    {
        const double t = static_cast<double> (start) / rate;
        const double inPhrase = std::fmod (t, phraseSeconds);
        const bool playing = inPhrase < phraseSeconds - restSeconds && t + frames / rate < playEnd;
        const double blockSeconds = frames / rate;

        // Releases that fall due in this block, and every key at the end of a phrase.
        for (auto it = held.begin(); it != held.end();)
        {
            if (it->second < start + frames || ! playing)
            {
                in.noteOff (static_cast<uint32_t> (std::max<int64_t> (0, static_cast<int64_t> (it->second - start))), it->first, 0.0);
                it = held.erase (it);
            }
            else
            {
                ++it;
            }
        }

        if (! playing)
        {
            if (wheel > 0 || pedal)
            {
                in.midi (0, 0xB0, 1, 0);
                in.midi (0, 0xB0, 64, 0);
                in.midi (0, 0xE0, 0, 0x40);
                wheel = 0;
                pedal = false;
            }

            return;
        }

        // About six onsets a second; one in five is a chord.
        std::poisson_distribution<int> onsets (6.0 * blockSeconds);

        for (int n = onsets (random); n > 0; --n)
        {
            const auto at = uniform (frames);
            const int size = chance (0.2) ? 3 : 1;
            const auto root = static_cast<int16_t> (43 + uniform (44));

            for (int k = 0; k < size; ++k)
            {
                const auto key = static_cast<int16_t> (std::min (86, root + k * 4));
                in.noteOn (at, key, 0.2 + 0.8 * unit());
                held.emplace_back (key, start + at + static_cast<uint64_t> (rate * (0.05 + 1.5 * unit())));
                ++notes;
            }
        }

        if (chance (0.4 * blockSeconds))
        {
            wheel = chance (0.5) ? static_cast<uint8_t> (uniform (128)) : 0;
            in.midi (uniform (frames), 0xB0, 1, wheel);
        }

        if (chance (0.3 * blockSeconds))
        {
            pedal = ! pedal;
            in.midi (uniform (frames), 0xB0, 64, pedal ? 127 : 0);
        }

        if (chance (0.5 * blockSeconds))
        {
            const auto bend = uniform (16384);
            in.midi (uniform (frames), 0xE0, static_cast<uint8_t> (bend & 0x7F), static_cast<uint8_t> (bend >> 7));
        }

        if (chance (0.05 * blockSeconds))
            in.midi (uniform (frames), 0xB0, 123, 0);

        // Automation: a few values a second, the tuning ones more rarely.
        std::poisson_distribution<int> changes (4.0 * blockSeconds);

        for (int n = changes (random); n > 0; --n)
        {
            const auto index = uniform (std::size (parameterIds));
            const std::string id = parameterIds[index];
            const bool tuning = id == "a4" || id == "sa" || id == "thaat" || id == "intonation" || id == "off_notes"
                             || id == "spread" || id == "decay" || id == "strike";

            if (tuning && ! chance (0.25))
                continue;

            // Mostly musical values; now and then an end of the range.
            double value = unit();

            if (id == "volume")
                value = 0.4 + 0.5 * value;
            else if (id == "off_notes")
                value = 0.0;

            if (chance (0.1))
                value = chance (0.5) ? 0.0 : 1.0;

            in.paramValue (uniform (frames), paramIdOf (id), value);
            ++valueChanges;
        }
    }

private:
    double unit() { return std::uniform_real_distribution<double> (0.0, 1.0) (random); }
    bool chance (double p) { return unit() < p; }
    uint32_t uniform (size_t n) { return static_cast<uint32_t> (std::uniform_int_distribution<size_t> (0, n - 1) (random)); }

    double rate;
    double playEnd;
    std::mt19937 random;
    std::vector<std::pair<int16_t, uint64_t>> held; // key and the frame of its release
    uint8_t wheel = 0;
    bool pedal = false;
};

RateResult soak (const PluginModule& module, const Options& options, double rate)
{
    RateResult result;
    result.rate = rate;

    TestHost host;
    PluginInstance instance (host, module.create (host));

    if (! instance.init())
    {
        result.failure = "clap_plugin.init failed";
        return result;
    }

    const auto listenerLocks = hostValueLocks (instance);

    if (! instance.activate (rate, 1, options.maxBlock) || ! instance.startProcessing())
    {
        result.failure = "the instance did not start";
        return result;
    }

    const double totalSeconds = options.minutes * 60.0;
    const double playSeconds = totalSeconds - decaySeconds (totalSeconds);
    Musician musician (rate, playSeconds, options.seed + static_cast<uint32_t> (rate));
    std::mt19937 blockSizes (options.seed);
    AudioPort output (2, options.maxBlock);
    OutputEvents out;
    EventList in;

    const auto totalFrames = static_cast<uint64_t> (totalSeconds * rate);
    const auto playFrames = static_cast<uint64_t> (playSeconds * rate);
    const auto windowFrames = static_cast<uint64_t> (windowSeconds * rate);
    const auto decayWindowFrames = static_cast<uint64_t> (decayWindowSeconds * rate);
    std::vector<double> windowTimes;

    // Room for every figure up front: the memory in use must show the plug-in's, not the soak's.
    windowTimes.reserve (windowFrames / 16 + 16);
    result.windows.reserve (totalFrames / windowFrames + 2);
    result.decayWindows.reserve (totalFrames / decayWindowFrames + 2);
    const auto wallStart = std::chrono::steady_clock::now();

    for (uint64_t start = 0; start < totalFrames && result.failure.empty();)
    {
        // Hosts change their block size now and then: powers of two and odd sizes.
        static constexpr uint32_t sizes[] = { 64, 128, 256, 256, 512, 512, 1024, 100, 441, 33 };
        const auto frames = static_cast<uint32_t> (std::min<uint64_t> (
            std::min (sizes[std::uniform_int_distribution<size_t> (0, std::size (sizes) - 1) (blockSizes)], options.maxBlock),
            totalFrames - start));

        in.clear();
        musician.play (in, start, frames, result.notes, result.valueChanges);

        if (instance.process (frames, &output, in, out) != CLAP_PROCESS_CONTINUE)
            result.failure = "process failed";

        const auto& tally = instance.lastAudioThreadTally();
        result.tally.add (tally);
        result.listenerLocks += locksInside (tally, listenerLocks);

        if (tally.allocations > 0 || tally.frees > 0)
            result.failure = "the audio thread used the heap (" + tally.summary() + ")";
        else if (locksOutside (tally, listenerLocks) > 0 || tally.lockWaits > 0)
            result.failure = "the audio thread took a lock that is not a listener lock, or waited (" + tally.summary() + ")";

        for (uint32_t c = 0; c < 2; ++c)
        {
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float x = output.channel (c)[i];

                if (! std::isfinite (x))
                    result.failure = "a sample that is no finite number at " + std::to_string ((start + i) / rate) + " s";
                else if (std::abs (x) > 1.0f)
                    result.failure = "a sample beyond full scale at " + std::to_string ((start + i) / rate) + " s";

                result.subnormals += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                result.peak = std::max (result.peak, std::abs (x));
            }
        }

        out.clear();
        host.runRequestedCallbacks();
        windowTimes.push_back (instance.lastAudioThreadSeconds() * 1e9 / std::max<uint32_t> (frames, 1));
        ++result.blocks;

        // Windows of the playing, then of the decay, each closed where the next begins.
        const auto end = start + frames;
        const bool decaying = start >= playFrames;
        const auto window = [&] (uint64_t frame)
        {
            return frame < playFrames ? frame / windowFrames : (frame - playFrames) / decayWindowFrames;
        };

        if (end == totalFrames || end == playFrames || (end < totalFrames && window (end) != window (start)))
        {
            if (decaying)
                result.decayWindows.push_back (median (windowTimes));
            else
                result.windows.push_back ({ median (windowTimes), heapInUse(), residentBytes() });

            windowTimes.clear();
        }

        start = end;
    }

    result.audioSeconds = static_cast<double> (totalFrames) / rate;
    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    instance.stopProcessing();
    instance.deactivate();

    if (! result.failure.empty())
        return result;

    if (result.subnormals > 0)
        result.failure = std::to_string (result.subnormals) + " subnormal samples";

    // The first window warms up (caches, the first strings built); flatness is judged after it.
    if (result.windows.size() >= 3)
    {
        const auto& first = result.windows[1];
        const auto& last = result.windows.back();
        double fastest = first.nsPerFrame, slowest = first.nsPerFrame;

        for (size_t w = 1; w < result.windows.size(); ++w)
        {
            fastest = std::min (fastest, result.windows[w].nsPerFrame);
            slowest = std::max (slowest, result.windows[w].nsPerFrame);
        }

        if (last.nsPerFrame > maxDrift * first.nsPerFrame)
            result.failure = "the time per sample grew over the run";
        else if (slowest > maxSpread * fastest)
            result.failure = "the time per sample is not flat";
        else if (static_cast<double> (last.heap) > static_cast<double> (first.heap) + maxHeapGrowth)
            result.failure = "the memory in use grew over the run";
    }

    // The first window of the decay still rings with the last notes; the second is the yardstick.
    // Subnormal numbers, once they appear, stay until the sound is gone: the later half of the
    // decay is judged as a whole, so that one window slowed by another process does not count.
    if (result.failure.empty() && result.decayWindows.size() >= 4)
    {
        const double yardstick = result.decayWindows[1];
        const auto half = result.decayWindows.size() / 2;
        const double late = median ({ result.decayWindows.begin() + static_cast<long> (half), result.decayWindows.end() });

        if (late > maxDecayClimb * yardstick)
            result.failure = "the time per sample climbed while the sound decayed";
    }

    return result;
}

void report (const RateResult& r)
{
    std::printf ("%.0f Hz: %.1f min of audio in %.1f s (%.1fx real time), %llu blocks, %llu notes, %llu host values\n", r.rate,
                 r.audioSeconds / 60.0, r.wallSeconds, r.audioSeconds / std::max (r.wallSeconds, 1e-9),
                 static_cast<unsigned long long> (r.blocks), static_cast<unsigned long long> (r.notes),
                 static_cast<unsigned long long> (r.valueChanges));
    std::printf ("  peak %.4f, subnormal samples %llu\n", static_cast<double> (r.peak), static_cast<unsigned long long> (r.subnormals));
    std::printf ("  audio thread: %s; host-value listener locks %llu\n", r.tally.summary().c_str(),
                 static_cast<unsigned long long> (r.listenerLocks));

    if (r.windows.size() >= 2)
    {
        double fastest = 1e300, slowest = 0.0;

        for (size_t w = 1; w < r.windows.size(); ++w)
        {
            fastest = std::min (fastest, r.windows[w].nsPerFrame);
            slowest = std::max (slowest, r.windows[w].nsPerFrame);
        }

        const auto& first = r.windows[1];
        const auto& last = r.windows.back();
        std::printf ("  time per sample (median of each %.0f s window): first %.1f ns, last %.1f ns, fastest %.1f ns, "
                     "slowest %.1f ns; last/first %.2f, slowest/fastest %.2f\n",
                     windowSeconds, first.nsPerFrame, last.nsPerFrame, fastest, slowest, last.nsPerFrame / first.nsPerFrame,
                     slowest / fastest);
        std::printf ("  heap in use: %zu -> %zu bytes; resident: %zu -> %zu kB\n", first.heap, last.heap, first.resident / 1024,
                     last.resident / 1024);
    }

    if (r.decayWindows.size() >= 4)
    {
        const auto half = r.decayWindows.size() / 2;
        const double late = median ({ r.decayWindows.begin() + static_cast<long> (half), r.decayWindows.end() });
        const auto slowest = *std::max_element (r.decayWindows.begin() + 2, r.decayWindows.end());
        std::printf ("  silence of %.0f s: time per sample %.1f ns at %.0f s, %.1f ns over the later half (%.2fx), "
                     "slowest window %.1f ns\n",
                     static_cast<double> (r.decayWindows.size()) * decayWindowSeconds, r.decayWindows[1], decayWindowSeconds, late,
                     late / r.decayWindows[1], slowest);
        std::printf ("  each %.0f s of the silence, ns per sample:", decayWindowSeconds);

        for (const double ns : r.decayWindows)
            std::printf (" %.0f", ns);

        std::printf ("\n");
    }

    if (! r.failure.empty())
        std::printf ("  FAILED: %s\n", r.failure.c_str());
}

int usage()
{
    std::cerr << "usage: velmora_soak PLUGIN.clap [--minutes M] [--rates R1,R2,...] [--block FRAMES] [--seed N]\n"
                 "  plays M minutes of audio (10) at each rate (44100,48000,96000) in blocks of at most FRAMES (1024)\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;

        if (arg == "--minutes" && hasValue)
            options.minutes = std::stod (argv[++i]);
        else if (arg == "--block" && hasValue)
            options.maxBlock = static_cast<uint32_t> (std::stoul (argv[++i]));
        else if (arg == "--seed" && hasValue)
            options.seed = static_cast<uint32_t> (std::stoul (argv[++i]));
        else if (arg == "--rates" && hasValue)
        {
            options.rates.clear();
            std::istringstream list (argv[++i]);

            for (std::string rate; std::getline (list, rate, ',');)
                options.rates.push_back (std::stod (rate));
        }
        else if (arg.rfind ("--", 0) == 0 || ! options.plugin.empty())
            return usage();
        else
            options.plugin = arg;
    }

    if (options.plugin.empty() || ! (options.minutes > 0.0) || options.maxBlock < 64 || options.rates.empty())
        return usage();

    if (! allocationsCounted() || ! locksCounted())
        std::cerr << "note: the audio thread's " << (allocationsCounted() ? "locks" : "heap and locks") << " are not counted\n";

    bool ok = true;

    try
    {
        const PluginModule module (options.plugin);

        for (const double rate : options.rates)
        {
            const auto result = soak (module, options, rate);
            report (result);
            std::fflush (stdout);
            ok = ok && result.failure.empty();
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    std::printf ("soak %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
